#pragma once
// A sidecar provider that names one program file and runs it for an engine without a
// backend: the program gets the model, input.wav, the job folder (with a trailing "/") and
// the thread count as its arguments, reports "[THREAD n] ... ( p%)" lines on its standard
// output and leaves the stems in the job folder.

#include <chrono>
#include <filesystem>

#include "stem_engine/engine.hpp"

namespace stem_sidecar {

// The time limits of a sidecar run; tests shorten them.
struct SidecarLimits {
    std::chrono::milliseconds stall_poll{5000};
    std::chrono::seconds stall_limit{300};
    std::chrono::seconds exit_limit{60};
    std::chrono::milliseconds exit_poll{50};
};

class SidecarProgram final : public stem_engine::SidecarProvider {
public:
    explicit SidecarProgram(std::filesystem::path program, SidecarLimits limits = {})
        : program_(std::move(program)), limits_(limits) {}

    std::expected<std::filesystem::path, std::string> resolve() const override { return program_; }
    stem_engine::SidecarResult run(const stem_engine::SidecarJob& job,
                                   stem_engine::JobProgress& progress,
                                   stem_engine::ProcessSlot& process,
                                   const std::atomic<bool>& cancel) const override;

private:
    std::filesystem::path program_;
    SidecarLimits limits_;
};

}  // namespace stem_sidecar
