#pragma once
// Per-job progress reporter: whole percentages that never fall, sent only when they rise
// or the stage changes.

#include <cstdint>
#include <string>
#include <string_view>

#include "stem_engine/events.hpp"

namespace stem_engine {

class JobProgress {
public:
    JobProgress(EngineEvents events, std::string job_id)
        : events_(std::move(events)), job_id_(std::move(job_id)) {}

    void report(std::string_view stage, float pct);

    std::uint32_t last_pct() const { return last_pct_; }
    const std::string& last_stage() const { return last_stage_; }

private:
    EngineEvents events_;
    std::string job_id_;
    std::string last_stage_;
    std::uint32_t last_pct_ = 0;
};

inline void report_job_progress(JobProgress& progress, std::string_view stage, float pct) {
    progress.report(stage, pct);
}

}  // namespace stem_engine
