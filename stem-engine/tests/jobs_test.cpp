/*
 * Checks the small parts a separation job is built from: id and selection checks, the manifest
 * text, background tasks and the memory watch. The first tests call plain functions and compare
 * exact error texts, since those texts are the result a caller gets. The task tests follow an
 * outcome from the executor to the waiting side, whether the work returns, throws or is refused.
 * The memory tests share the process's real resident size, so they compare against bounds and not
 * exact values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <limits>
#include <stdexcept>

#include "fixtures.hpp"
#include "jobs/job_id.hpp"
#include "jobs/manifest.hpp"
#include "platform/system_info.hpp"
#include "stem_engine/selection.hpp"
#include "stem_engine/thread_executor.hpp"
#include "tasks/memory_watch.hpp"

using namespace stem_engine;

// 64 characters pass and 65 do not. The last bad id ends in a two-byte UTF-8 letter, which shows
// that letters outside ASCII are refused.
TEST(stem_JobId, AcceptsOnlyShortAsciiIds) {
    const std::string ok64(64, 'a');
    for (std::string id :
         {std::string("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), ok64, std::string("A_b-9")})
        EXPECT_TRUE(validate_job_id(id)) << id;
    for (std::string id : {std::string(""), ok64 + "a", std::string("a.b"), std::string("a/b"),
                           std::string("a b"), std::string("caf\xc3\xa9")})
        EXPECT_EQ(validate_job_id(id).error(), "Invalid job id '" + id + "'");
}

TEST(stem_Selection, ChecksBoundsInOrder) {
    EXPECT_EQ(check_selection(std::nullopt, std::nullopt).value(), std::nullopt);
    EXPECT_EQ(check_selection(0.0, std::nullopt).error(),
              "A selection needs both a start and an end");
    EXPECT_EQ(check_selection(-0.5, 5.0).error(), "The selection range is not valid");
    EXPECT_EQ(check_selection(3.0, 3.0).error(), "The selection range is not valid");
    EXPECT_EQ(check_selection(1.0, std::numeric_limits<double>::infinity()).error(),
              "The selection range is not valid");
    EXPECT_EQ(check_selection(10.0, 10.9).error(),
              "Select at least one second of audio to separate");
    auto ok = check_selection(10.0, 11.0);
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ((*ok)->end_seconds, 11.0);
}

// The struct takes source_path last, but the text has it second, so the output order does not
// follow the initialiser.
TEST(stem_Manifest, IsPrettyJsonInFieldOrder) {
    JobManifest manifest{
        "a \"b\".flac",
        "htdemucs-4s",
        10.0,
        {{"drums", "C:\\x\\stems\\j1\\target_0_drums.wav"}, {"bass", "/j/target_1_bass.wav"}},
        "/music/a \"b\".flac"};
    auto text = write_job_manifest(manifest);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"source_name\": \"a \\\"b\\\".flac\",\n"
              "  \"source_path\": \"/music/a \\\"b\\\".flac\",\n"
              "  \"model\": \"htdemucs-4s\",\n"
              "  \"duration_seconds\": 10.0,\n"
              "  \"stems\": [\n"
              "    {\n"
              "      \"key\": \"drums\",\n"
              "      \"path\": \"C:\\\\x\\\\stems\\\\j1\\\\target_0_drums.wav\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"bass\",\n"
              "      \"path\": \"/j/target_1_bass.wav\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // JSON has no NaN, so the duration becomes null and the text stays parseable.
    manifest.duration_seconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(write_job_manifest(manifest)->find("\"duration_seconds\": null"), std::string::npos);

    auto dir = test_temp_dir("manifest");
    ASSERT_TRUE(store_job_manifest(dir.string(), manifest));
    EXPECT_EQ(read_file(dir / "manifest.json").back(), '}');
    // The job folder must already exist: storing reports a failure and does not create it.
    auto failed = store_job_manifest((dir / "missing").string(), manifest);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Failed to write manifest.json: ", 0), 0u);
}

TEST(stem_Tasks, OutputsAndFailuresReachTheAwaitingSide) {
    ThreadExecutor executor;
    auto ok = spawn_blocking_task<int>(executor, [] { return 42; });
    EXPECT_EQ(ok.wait().value(), 42);

    auto with_message = spawn_blocking_task<int>(
        executor, []() -> int { throw std::runtime_error("disk \"gone\"\n"); });
    const auto id = with_message.id();
    auto failure = with_message.wait().error();
    EXPECT_EQ(task_failure_text("Model delete task failed: ", failure),
              "Model delete task failed: task " + std::to_string(id) +
                  " panicked with message \"disk \\\"gone\\\"\\n\"");

    // An int carries no message text, so the description ends after "panicked".
    auto silent = spawn_task<int>(executor, []() -> int { throw 7; });
    EXPECT_EQ(silent.wait().error().describe(),
              "task " + std::to_string(silent.id()) + " panicked");

    // Continuations run once the outcome is there.
    std::promise<std::string> seen;
    auto later = spawn_task<std::string>(executor, [] { return std::string("done"); });
    // The callback refers to a promise on this stack, so the get() below must finish before the
    // test returns.
    later.then([&](TaskHandle<std::string>::Outcome outcome) { seen.set_value(outcome.value()); });
    EXPECT_EQ(seen.get_future().get(), "done");

    // Work handed over after the shutdown still gets an id and a cancelled outcome, so wait()
    // returns instead of blocking for good.
    executor.shut_down();
    auto refused = spawn_blocking_task<int>(executor, [] { return 1; });
    EXPECT_EQ(task_failure_text("Model import task failed: ", refused.wait().error()),
              "Model import task failed: task " + std::to_string(refused.id()) + " was cancelled");
    EXPECT_GT(refused.id(), ok.id());
}

TEST(stem_Tasks, MemoryWatchCountsOnlyWhatIsResidentDuringTheCommand) {
    // An earlier job's spike, gone before this command starts (a large block is unmapped
    // when freed), must not be this command's peak, as the process's lifetime mark would be.
    constexpr std::size_t kEarlier = std::size_t{384} << 20;
    touch_memory(kEarlier, std::chrono::milliseconds(0));
    const std::uint64_t before = resident_bytes();
    ASSERT_GT(before, 0u);
    // Stopped straight after the start, the watch must still hold a reading above zero. With 384
    // MiB touched earlier, the peak has to stay under the starting size plus 192 MiB, which leaves
    // room for unrelated growth.
    MemoryWatch watch = start_memory_watch();
    stop_memory_watch(watch);
    const std::uint64_t peak = watch.peak_bytes->load();
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, before + kEarlier / 2) << "before " << before;
}

TEST(stem_Tasks, MemoryWatchRecordsThePeakAndStopsQuicklyAndTwice) {
    MemoryWatch watch = start_memory_watch();
    constexpr std::size_t kTouched = std::size_t{96} << 20;
    touch_memory(kTouched);
    // The stop waits for at most one sampling period, so the period bounds how long a
    // finished job waits for its watcher.
    static_assert(kMemoryWatchPeriod <= std::chrono::milliseconds(500));
    stop_memory_watch(watch);
    // The second stop must do nothing, as the thread has already been joined and cleared.
    stop_memory_watch(watch);
    // Bytes, not KiB: the memory touched above is part of the peak, the machine bounds it.
    EXPECT_GE(watch.peak_bytes->load(), kTouched);
    // 96 MiB is 100,663,296 bytes. A count in KiB would fall below the lower bound, and a value
    // scaled up too far would pass the machine's memory.
    EXPECT_LE(watch.peak_bytes->load(), total_physical_memory());
    EXPECT_FALSE(watch.thread.has_value());
}
