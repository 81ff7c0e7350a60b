/*
 * Turns raw progress into events whose percentage never falls within a job, even when a new stage
 * starts lower.
 */
#include <algorithm>
#include <cmath>

#include "stem_engine/job_progress.hpp"

namespace stem_engine {

void JobProgress::report(std::string_view stage, float pct) {
    std::uint32_t p = 0;
    if (!std::isnan(pct)) p = static_cast<std::uint32_t>(std::round(std::clamp(pct, 0.0f, 100.0f)));
    // A new stage is announced even without progress, but with the old figure: 3 after 5 goes out
    // as 5.
    if (p <= last_pct_ && stage == last_stage_) return;
    const std::uint32_t value = std::max(p, last_pct_);
    last_pct_ = value;
    last_stage_ = std::string(stage);
    if (!events_) return;
    nlohmann::ordered_json payload;
    payload["job_id"] = job_id_;
    payload["pct"] = value;
    payload["stage"] = last_stage_;
    events_(kProgressEvent, payload);
}

}  // namespace stem_engine
