#pragma once
// The preparing stage of a job: decode the source, keep the selection, resample to
// 44.1 kHz when needed and stream everything into input.wav, one packet at a time.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "stem_engine/job_error.hpp"
#include "stem_engine/job_progress.hpp"
#include "stem_engine/prepared_wav.hpp"
#include "stem_engine/selection.hpp"

namespace stem_engine {

struct PreparedInput {
    std::uint64_t frames = 0;       // frames in input.wav, at 44.1 kHz
    std::uint32_t source_rate = 0;  // the source's declared rate
    std::uint64_t kept_frames = 0;  // source frames inside the selection
};

// Reports "preparing" between 0 and 5 through `progress`; fails as `cancelled` when the
// cancel flag is found set. Audio longer than `max_frames` at 44.1 kHz is refused: before
// anything is decoded when the file's header (or the selection) says so, else as soon as
// the frames written would pass it; either way the refusal is of kind too_long.
std::expected<PreparedInput, JobError> prepare_job_input(
    const std::string& source_path, std::optional<Selection> selection,
    const std::string& input_wav_path, const std::atomic<bool>& cancel, JobProgress& progress,
    std::uint64_t max_frames = kMaxPreparedFrames);

}  // namespace stem_engine
