// The frame reader over the host's read callback, the worker progress lines
// and the cancel poll.
#include "host_callbacks.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "separation/log.hpp"
#include "test_audio.hpp"

namespace separation::testing {
namespace {

// Checks the three adapters between host callbacks and the engine. The reader turns the host's
// interleaved samples into a block with one row per channel, and refuses a range past the end
// without calling the host: 90 + 10 reaches frame 100 exactly, while 91 + 10 would need 101. The
// printer formats progress for the log sink, and the poll turns the host's integer answer into a
// bool.
TEST(host_frame_reader, reads_up_to_the_last_frame_and_never_past_it) {
    memory_input input = music_like(100);
    std::vector<float> scratch;
    const host_frame_reader reader(memory_input::read, &input, input.frames(), scratch);

    stereo_block block(2, 10);
    ASSERT_TRUE(reader(90, 10, block));
    EXPECT_EQ(input.reads, 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(block(0, i), input.samples[2 * (90 + i)]);
        EXPECT_EQ(block(1, i), input.samples[2 * (90 + i) + 1]);
    }

    EXPECT_FALSE(reader(91, 10, block));
    EXPECT_EQ(input.reads, 1);  // the host was not asked
}

TEST(host_frame_reader, a_failed_read_leaves_the_block_as_it_was) {
    memory_input input = music_like(100);
    input.fail = true;
    std::vector<float> scratch;
    const host_frame_reader reader(memory_input::read, &input, input.frames(), scratch);
    // A constant fill makes even a partial write visible after the failed read.
    stereo_block block = stereo_block::Constant(2, 4, 7.0f);
    EXPECT_FALSE(reader(0, 4, block));
    EXPECT_EQ(input.reads, 1);
    EXPECT_TRUE((block.array() == 7.0f).all());
}

TEST(thread_progress_printer, writes_one_debug_line_per_call) {
    std::vector<std::pair<log_level, std::string>> lines;
    // The sink refers to the local vector, so reset_log must run before the vector goes out of
    // scope.
    set_log_sink([&](log_level level, std::string_view line) { lines.emplace_back(level, line); },
                 log_level::debug);
    thread_progress_printer(1, "")(0.5f, "Time encoder 0");
    thread_progress_printer(0, "")(0.0f, "Mask + istft");
    // The prefix comes before the thread tag, and the fraction is shown as a percentage with three
    // decimals: 1/3 gives 33.333%.
    thread_progress_printer(2, "seg ")(1.0f / 3.0f, "Freq encoder 1");
    // At the default level the per-chunk lines are not even made.
    set_log_sink([&](log_level level, std::string_view line) { lines.emplace_back(level, line); },
                 log_level::info);
    thread_progress_printer(3, "")(0.25f, "dropped");
    reset_log();
    const std::vector<std::pair<log_level, std::string>> expected = {
        {log_level::debug, "[THREAD 1] (50.000%) Time encoder 0"},
        {log_level::debug, "[THREAD 0] (0.000%) Mask + istft"},
        {log_level::debug, "seg [THREAD 2] (33.333%) Freq encoder 1"}};
    EXPECT_EQ(lines, expected);
}

// Any nonzero answer means cancel, and no answer is remembered: 0, 3, 0 gives false, true, false.
// Without a callback nothing is ever cancelled.
TEST(poll_cancel, follows_every_answer_of_the_host) {
    EXPECT_FALSE(poll_cancel(nullptr, nullptr));
    int answers[] = {0, 3, 0};
    int next = 0;
    struct host {
        int* answers;
        int* next;
    } state{answers, &next};
    // The lambda captures nothing, as it must to convert to a plain function pointer, so its state
    // travels through the user pointer.
    const CancelCallback ask = [](void* user) {
        auto* s = static_cast<host*>(user);
        return s->answers[(*s->next)++];
    };
    EXPECT_FALSE(poll_cancel(ask, &state));
    EXPECT_TRUE(poll_cancel(ask, &state));
    EXPECT_FALSE(poll_cancel(ask, &state));
}

}  // namespace
}  // namespace separation::testing
