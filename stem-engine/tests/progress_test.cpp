/*
 * Checks how raw progress reports become the events that listeners receive. A recorder stands in
 * as the event sink, verifies the name and payload of each event and stores percentage and stage.
 * Reports are rounded and limited to 100, and one is sent on only if the number rises or the stage
 * changes, so the number sent does not go down within a job.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stem_engine/job_progress.hpp"

using namespace stem_engine;

namespace {

struct Recorder {
    std::vector<std::pair<std::uint32_t, std::string>> events;
    // The returned callback points back at this recorder, which must therefore outlive the
    // JobProgress using it; the tests declare the recorder first.
    EngineEvents sink() {
        return [this](std::string_view name, const nlohmann::ordered_json& payload) {
            EXPECT_EQ(name, "stems://progress");
            EXPECT_EQ(payload["job_id"], "job-1");
            EXPECT_TRUE(payload["pct"].is_number_integer());
            // The text starts with a brace, so finding the key at index 1 means it comes first.
            EXPECT_EQ(payload.dump().find("\"job_id\""), 1u);  // keys in order job_id, pct, stage
            events.emplace_back(payload["pct"].get<std::uint32_t>(),
                                payload["stage"].get<std::string>());
        };
    }
};

}  // namespace

TEST(stem_JobProgress, SendsOnlyRisesAndStageChanges) {
    Recorder rec;
    JobProgress progress(rec.sink(), "job-1");
    progress.report("preparing", 0);  // first report always goes out
    progress.report("preparing", 0);  // same again: nothing
    progress.report("preparing", 3);
    progress.report("preparing", 3.4f);  // rounds to 3: nothing
    progress.report("preparing", 3.5f);  // rounds to 4
    progress.report("preparing", 2);     // lower: nothing
    progress.report("preparing", 5);
    progress.report("separating", 5);  // stage change, same number
    progress.report("separating", 42.7f);
    // The stage change has to be sent, but with the highest number so far, so that a progress bar
    // doesn't jump back.
    progress.report("writing", 10);  // new stage with a smaller number keeps 43
    // NaN sends nothing and leaves the stored number usable: the next report still goes out, cut
    // from 250 to 100.
    progress.report("writing", std::nanf(""));
    progress.report("writing", 250);
    progress.report("writing", -3);
    std::vector<std::pair<std::uint32_t, std::string>> want = {
        {0, "preparing"},  {3, "preparing"},   {4, "preparing"}, {5, "preparing"},
        {5, "separating"}, {43, "separating"}, {43, "writing"},  {100, "writing"}};
    EXPECT_EQ(rec.events, want);
}

TEST(stem_JobProgress, NeverFallsAndReaches100OnlyWhenWriting) {
    Recorder rec;
    JobProgress progress(rec.sink(), "job-1");
    // A job's full road: preparing 0..5, separating 5..97, writing 97..100.
    progress.report("preparing", 0);
    // Steps of 0.05 mostly round to the number already sent, so few of these 101 calls lead to an
    // event.
    for (int i = 0; i <= 100; ++i) progress.report("preparing", float(i) * 0.05f);
    progress.report("preparing", 5);
    progress.report("separating", 5);
    // The last step is exactly 97, so the first writing report below repeats the number and goes
    // out only because the stage differs.
    for (int i = 0; i <= 50; ++i) progress.report("separating", 5.0f + 92.0f * float(i) / 50.0f);
    progress.report("writing", 97);
    progress.report("writing", 100);
    std::uint32_t last = 0;
    for (const auto& [pct, stage] : rec.events) {
        EXPECT_GE(pct, last);
        last = pct;
        if (pct == 100) {
            EXPECT_EQ(stage, "writing");
        }
    }
    EXPECT_EQ(rec.events.back(), (std::pair<std::uint32_t, std::string>{100, "writing"}));
    // The last two events show that writing starts at 97 and reaches 100 with nothing in between.
    EXPECT_EQ(rec.events[rec.events.size() - 2],
              (std::pair<std::uint32_t, std::string>{97, "writing"}));
}
