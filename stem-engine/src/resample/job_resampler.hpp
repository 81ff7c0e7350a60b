#pragma once
// Streams a job's decoded audio through the fixed-chunk resampler to 44.1 kHz and into
// input.wav, dropping the filter's latency at the start and ending at exactly the
// selection's length.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resample/fft_resampler.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_engine/prepared_wav.hpp"

namespace stem_engine {

inline constexpr std::size_t RESAMPLE_CHUNK_FRAMES = 4096;
inline constexpr std::size_t RESAMPLE_SUB_CHUNKS = 2;

// Frames at 44.1 kHz that kept source frames last, rounded to the nearest frame.
std::uint64_t expected_output_frames(std::uint64_t kept_frames, std::uint32_t source_rate);

// Hands the output to the writer after skipping what is left of the delay, never storing
// more than `cap` frames in total when a cap is given.
std::expected<void, std::string> write_resampled_frames(PreparedInputWriter& writer,
                                                        const StereoBlock& output,
                                                        std::uint64_t& delay_frames,
                                                        std::optional<std::uint64_t> cap);

class JobResampler {
public:
    static std::expected<JobResampler, std::string> create(std::uint32_t source_rate);

    std::expected<void, std::string> push(std::span<const float> left, std::span<const float> right,
                                          PreparedInputWriter& writer);
    // Drains the resampler into `writer`; `cancelled` once `cancel` is seen.
    std::expected<void, JobError> finish(PreparedInputWriter& writer, std::uint64_t kept_frames,
                                         std::uint32_t source_rate,
                                         const std::atomic<bool>& cancel);

    std::uint64_t output_delay() const { return resampler_.output_delay(); }

private:
    explicit JobResampler(FftFixedInResampler resampler);
    FftFixedInResampler resampler_;
    std::vector<float> pending_left_, pending_right_;
    std::uint64_t delay_frames_;
};

}  // namespace stem_engine
