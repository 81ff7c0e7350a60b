#pragma once
// Decodes a job's source packet by packet, keeps the frames of the selection and hands
// them on as planar stereo blocks at the source's declared rate.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "stem_engine/job_error.hpp"
#include "stem_engine/selection.hpp"

namespace stem_engine {

// Lowest and highest declared sample rate a source may have.
inline constexpr std::uint32_t kMinSourceRate = 1000;
inline constexpr std::uint32_t kMaxSourceRate = 768000;

// floor(start × rate) and ceil(end × rate), negatives and NaN raised to 0, saturating.
std::uint64_t selection_start_frame(double seconds, std::uint32_t rate);
std::uint64_t selection_end_frame(double seconds, std::uint32_t rate);

class SourceDecoder {
public:
    using BlockSink = std::function<std::expected<void, std::string>(std::span<const float>,
                                                                     std::span<const float>)>;
    using ProgressSink = std::function<void(float pct)>;

    ~SourceDecoder();
    SourceDecoder(SourceDecoder&&) noexcept;
    SourceDecoder& operator=(SourceDecoder&&) noexcept;

    // Opens, probes, picks the track, reads its rate and makes the decoder.
    static std::expected<SourceDecoder, std::string> open(const std::string& path,
                                                          std::optional<Selection> selection);

    std::uint32_t source_rate() const;

    // The packet loop: checks cancel before every packet, reports "preparing" percentages
    // (0..5) when the length is known, and gives every kept run to `sink`. Returns the
    // number of kept frames; `cancelled` once `cancel` is seen.
    std::expected<std::uint64_t, JobError> run(const std::atomic<bool>& cancel,
                                               const ProgressSink& progress, const BlockSink& sink);

private:
    struct State;
    explicit SourceDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace stem_engine
