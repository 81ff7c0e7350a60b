#pragma once
// The ONNX backend's inference loop: the track is cut into overlapping segments of the
// model's fixed length, each read straight from input.wav, run once, blended with its
// neighbours by linear cross-fades and streamed to the four stem outputs. Memory does
// not grow with the track's length.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "lib/onnx_model.hpp"
#include "stem_engine/job_error.hpp"
#include "wav/prepared_wav_reader.hpp"
#include "wav/stem_outputs.hpp"

namespace stem_onnx {

inline constexpr std::uint64_t kStrideFrames = 257'985;

// The weight of each position of a segment: a ramp up over the first 85,995 positions,
// 1.0 in between, the mirrored ramp at the end; never zero.
std::vector<float> fade_weights();

struct SegmentSpan {
    std::uint64_t start = 0;
    std::uint64_t length = 0;  // frames of real audio; the rest of the segment is silence
    std::uint64_t emit = 0;    // frames that are final once this segment is blended in
};

std::uint64_t segment_count(std::uint64_t total_frames);
SegmentSpan segment_span(std::uint64_t index, std::uint64_t total_frames);

// Stops with `cancelled` before the next segment once `cancel` is set.
std::expected<void, stem_engine::JobError> run_chunked_inference(
    std::uint64_t total_frames, PreparedWavReader& reader, OnnxModel& model, StemWriterSet& outputs,
    const std::atomic<bool>& cancel, const std::function<void(float)>& progress);

}  // namespace stem_onnx
