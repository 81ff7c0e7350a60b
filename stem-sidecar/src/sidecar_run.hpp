#pragma once
// The separating stage of a job handed to a sidecar program: its command line, progress
// lines on its standard output, the stall watchdog and the exit wait.

#include <atomic>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sidecar_watch.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/job_progress.hpp"

namespace stem_sidecar {

using stem_engine::JobProgress;

struct ProgressLine {
    std::size_t thread = 0;
    float percent = 0.0f;
};

// "...[THREAD n] ... ( p%)..." with n below `threads`; none for any other line.
std::optional<ProgressLine> parse_progress_line(std::string_view line, std::size_t threads);

// The sidecar's output tail on success, or its refusal (`cancelled` once `cancel` is seen).
stem_engine::SidecarResult run_sidecar_job(
    const std::string& sidecar_program, const std::string& model_path, const std::string& input_wav,
    const std::string& job_folder, std::size_t threads, JobProgress& progress,
    ProcessSlot& child_slot, const std::atomic<bool>& cancel, const SidecarLimits& limits = {});

}  // namespace stem_sidecar
