// The engine's log: whole lines from concurrent threads, levels, and the
// per-thread capture of the first error.
#include "separation/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace separation {
namespace {

// The vector has no lock of its own: the test relies on the log calling the sink from one thread
// at a time, and the counter tells whether it did.
TEST(Log, ConcurrentWritersReachTheSinkOneWholeLineAtATime) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::string> lines;
    set_log_sink(
        [&](log_level, std::string_view line) {
            // fetch_add answers the count before the addition, so anything but 0 means another
            // thread is still inside the sink.
            if (inside.fetch_add(1) != 0) {
                overlapped = true;
            }
            lines.emplace_back(line);
            // Yielding while still counted as inside gives the other writers a chance to run, so a
            // missing lock would show as an overlap.
            std::this_thread::yield();
            inside.fetch_sub(1);
        },
        log_level::debug);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < 200; ++i) {
                log_format(log_level::info, "writer %d, line %d, apply model w/ split", w, i);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // The sink holds references to this test's locals, so it has to be replaced before they go out
    // of scope.
    reset_log();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(lines.size(), 800u);
    // next[w] is the number expected from writer w's next line. Writers may interleave freely, but
    // a lost, repeated or reordered line breaks its own writer's count.
    std::vector<int> next(4, 0);
    for (const std::string& line : lines) {
        int w = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d, line %d, apply model w/ split", &w, &i), 2)
            << line;
        ASSERT_TRUE(w >= 0 && w < 4);
        // Each writer's lines arrive whole and in its own order.
        EXPECT_EQ(i, next[w]++);
        EXPECT_EQ(line, "writer " + std::to_string(w) + ", line " + std::to_string(i) +
                            ", apply model w/ split");
    }
}

TEST(Log, LevelsBelowTheMinimumAreDroppedAndLineEndsTrimmed) {
    std::vector<std::pair<log_level, std::string>> lines;
    set_log_sink([&](log_level level, std::string_view line) { lines.emplace_back(level, line); },
                 log_level::warning);
    EXPECT_FALSE(log_enabled(log_level::info));
    EXPECT_TRUE(log_enabled(log_level::error));
    log_line(log_level::debug, "chunk stage");
    log_line(log_level::info, "loading model\n");
    log_line(log_level::warning, "slow disk\n");
    log_format(log_level::error, "%s: %d", "failed", 7);
    reset_log();
    const std::vector<std::pair<log_level, std::string>> expected = {
        {log_level::warning, "slow disk"}, {log_level::error, "failed: 7"}};
    EXPECT_EQ(lines, expected);
}

TEST(Log, CaptureKeepsTheFirstErrorOfItsOwnThread) {
    set_log_sink([](log_level, std::string_view) {}, log_level::error);
    {
        const error_capture capture;
        // Joining here puts the other thread's error first in time, so a capture shared between
        // threads would answer "from another thread" below.
        std::thread([] { log_line(log_level::error, "from another thread"); }).join();
        log_line(log_level::info, "not an error");
        log_format(log_level::error, "first %s", "reason");
        log_line(log_level::error, "second reason");
        EXPECT_EQ(capture.first_error(), "first reason");
        {
            // A nested capture starts empty although the outer one already holds an error, and its
            // end leaves the outer one's text as it was.
            const error_capture inner;
            log_line(log_level::error, "inner reason");
            EXPECT_EQ(inner.first_error(), "inner reason");
        }
        EXPECT_EQ(capture.first_error(), "first reason");
    }
    reset_log();
}

}  // namespace
}  // namespace separation
