#pragma once
// The separation backend for GGML-style Demucs weight files: streams the job's prepared
// input.wav to the separation engine's C entry point window by window and turns the
// engine's status into one result. The engine writes the stem files itself.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "stem_engine/prepared_wav.hpp"
#include "stem_engine/separation_backend.hpp"

namespace stem_inprocess {

class InProcessBackend final : public stem_engine::SeparationBackend {
public:
    explicit InProcessBackend(stem_engine::BackendOptions options) : options_(options) {}

    stem_engine::SeparationResult separate(
        const stem_engine::SeparationRequest& request,
        stem_engine::SeparationProgressCallback& progress) const override;
    std::string name() const override { return "in-process"; }
    stem_engine::BackendOptions options() const override { return options_; }
    stem_engine::BackendOptions options_for_format(stem_engine::ModelFormat) const override {
        return options_;
    }
    bool supports_format(stem_engine::ModelFormat format) const override {
        return format == stem_engine::ModelFormat::ggml;
    }

    // The request's count clamped to 1..max_threads (0 counts as 1).
    int engine_threads(std::size_t requested) const;

private:
    stem_engine::BackendOptions options_;
};

// Reads windows of interleaved float frames out of a checked input.wav.
class WavWindowReader {
public:
    explicit WavWindowReader(stem_engine::PreparedWav wav) : wav_(std::move(wav)) {}
    std::uint64_t frame_count() const { return wav_.frame_count; }
    // Fills out (room for out_len floats) with frame_count frames from start_frame.
    std::expected<void, std::string> read_window(std::uint64_t start_frame,
                                                 std::uint64_t frame_count, float* out,
                                                 std::uint64_t out_len);

private:
    stem_engine::PreparedWav wav_;
    std::string scratch_;
};

// The path as a NUL-terminated UTF-8 string, or "path is not valid UTF-8: {path}" /
// "path contains a NUL byte: {path}".
std::expected<std::string, std::string> path_to_c_string(const std::string& path);

}  // namespace stem_inprocess
