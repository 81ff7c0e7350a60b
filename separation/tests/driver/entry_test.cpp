// The C entry point's argument checks and the rules for the caller's error buffer.
#include "entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "error_message.hpp"
#include "fake_network.hpp"
#include "test_audio.hpp"

namespace separation::testing {
namespace {

// Exercises argument checking and error reporting of the separation entry points, mostly with fake
// networks so that no weight file is needed. A table of calls runs through separate_audio_with,
// where the expected status and text show which check answered and in what order; the same checks
// are also called directly for thread counts. The error_buffer tests then follow a message into
// the caller's buffer: cut to the given size, ended with a terminator, and not written at all when
// there is no room or no error.
constexpr uint64_t twenty_minutes = 20ull * 60 * 44100;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Only its address matters: each row that uses it is refused by a check or by the loader before
// audio is needed.
int never_read(void*, uint64_t, uint64_t, float*) {
    return 0;
}

// A call's parameters: the defaults with the given model, input and output.
SeparationParams params_for(const char* model, ReadFramesCallback reader, void* user,
                            uint64_t frames, const char* output) {
    // Starting from the defaults keeps one thread, segment length 0.0 and null callbacks, so a
    // test varies only what it passes.
    SeparationParams params = separation_default_params();
    params.model_path = model;
    params.read_frames = reader;
    params.read_user = user;
    params.total_frames = frames;
    params.output_dir = output;
    return params;
}

// One call and its full outcome. The message is compared as a whole string, so a row fails if the
// right status comes with another check's text.
struct argument_case {
    const char* label;
    const char* model;
    ReadFramesCallback reader;
    uint64_t frames;
    const char* output;
    // Zero and negative values pass the checks, -5.0 included; positive ones must lie within 1 to
    // 60, both ends allowed.
    double segment_seconds;
    SeparationStatus status;
    const char* message;
};

// Arguments that pass the checks reach the loader, which refuses "missing.bin":
// status 2 shows that the checks let them through.
const argument_case argument_cases[] = {
    {"null model", nullptr, never_read, 44100, "out", 0.0, 1, "invalid arguments"},
    {"null output", "missing.bin", never_read, 44100, nullptr, 0.0, 1, "invalid arguments"},
    {"no frames", "missing.bin", never_read, 0, "out", 0.0, 1, "invalid arguments"},
    {"null reader", "missing.bin", nullptr, 44100, "out", 0.0, 1, "invalid arguments"},
    {"null output beats length", "missing.bin", never_read, twenty_minutes, nullptr, 0.0, 1,
     "invalid arguments"},
    {"fifteen minutes", "missing.bin", never_read, 39690000, "out", 0.0, 2, "failed to load model"},
    {"one frame too long", "missing.bin", never_read, 39690001, "out", 0.0, 1,
     "audio is too long to separate (15 minute maximum)"},
    {"length beats segment", "missing.bin", never_read, twenty_minutes, "out", nan, 1,
     "audio is too long to separate (15 minute maximum)"},
    {"NaN segment", "missing.bin", never_read, 44100, "out", nan, 1,
     "segment length must be a finite number"},
    {"+inf segment", "missing.bin", never_read, 44100, "out", inf, 1,
     "segment length must be a finite number"},
    {"-inf segment", "missing.bin", never_read, 44100, "out", -inf, 1,
     "segment length must be a finite number"},
    {"half second", "missing.bin", never_read, 44100, "out", 0.5, 1,
     "segment length must be between 1 and 60 seconds"},
    {"subnormal", "missing.bin", never_read, 44100, "out", 4.9e-324, 1,
     "segment length must be between 1 and 60 seconds"},
    {"just over a minute", "missing.bin", never_read, 44100, "out", 60.000001, 1,
     "segment length must be between 1 and 60 seconds"},
    {"one second", "missing.bin", never_read, 44100, "out", 1.0, 2, "failed to load model"},
    {"one minute", "missing.bin", never_read, 44100, "out", 60.0, 2, "failed to load model"},
    {"zero: whole input", "missing.bin", never_read, 44100, "out", 0.0, 2, "failed to load model"},
    {"negative zero", "missing.bin", never_read, 44100, "out", -0.0, 2, "failed to load model"},
    {"negative", "missing.bin", never_read, 44100, "out", -5.0, 2, "failed to load model"},
};

// Rows with two faults pin the order. With 52,920,000 frames and a null output the answer is
// "invalid arguments", so nulls come before length; with the same frames and a NaN segment the
// length message wins, so length comes before segment.
TEST(separate_audio_arguments, are_checked_in_order) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    for (const argument_case& c : argument_cases) {
        // Zeroed anew for each row, so text left by the previous row cannot satisfy the
        // comparison.
        char buffer[512] = {};
        SeparationParams params = params_for(c.model, c.reader, nullptr, c.frames, c.output);
        params.segment_seconds = c.segment_seconds;
        const SeparationStatus status = separate_audio_with(setup, &params, buffer, sizeof buffer);
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_STREQ(buffer, c.message) << c.label;
    }
}

// params_for and the tests build on these values, so a changed default would alter calls that
// never mention the field.
TEST(separate_audio_arguments, the_defaults_are_one_thread_and_one_segment_without_callbacks) {
    const SeparationParams params = separation_default_params();
    EXPECT_EQ(params.model_path, nullptr);
    EXPECT_EQ(params.read_frames, nullptr);
    EXPECT_EQ(params.read_user, nullptr);
    EXPECT_EQ(params.total_frames, 0u);
    EXPECT_EQ(params.output_dir, nullptr);
    EXPECT_EQ(params.threads, 1);
    EXPECT_EQ(params.segment_seconds, 0.0);
    EXPECT_EQ(params.progress, nullptr);
    EXPECT_EQ(params.progress_user, nullptr);
    EXPECT_EQ(params.cancel, nullptr);
    EXPECT_EQ(params.cancel_user, nullptr);
}

TEST(separate_audio_arguments, no_parameters_are_invalid_arguments) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    char buffer[64];
    // With no zero byte in the buffer beforehand, the string comparison holds only if the call
    // writes its own terminator.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(separate_audio_with(setup, nullptr, buffer, sizeof buffer),
              SEPARATION_INVALID_ARGUMENTS);
    EXPECT_STREQ(buffer, "invalid arguments");
    // Refilled so that the second entry point cannot pass on the text the first one left.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(separate_audio(nullptr, buffer, sizeof buffer), SEPARATION_INVALID_ARGUMENTS);
    EXPECT_STREQ(buffer, "invalid arguments");
}

// The count is corrected in the caller's variable, to the range 1 to 16: -3 becomes 1, 7 stays and
// 64 becomes 16. An odd count is therefore no error, and the status remains OK.
TEST(separate_audio_arguments, thread_counts_are_clamped_without_a_message) {
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {16, 16}, {64, 16}};
    for (const auto& [requested, clamped] : cases) {
        int threads = requested;
        char buffer[8] = "keep";
        EXPECT_EQ(validate_separation_args("m", "o", 10, true, threads, 0.0, buffer, sizeof buffer),
                  SEPARATION_OK);
        EXPECT_EQ(threads, clamped) << requested;
        EXPECT_STREQ(buffer, "keep");
    }
}

TEST(separate_audio_arguments, the_real_entry_point_refuses_a_weight_file_that_does_not_exist) {
    memory_input input = music_like(100);
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    const SeparationParams params =
        params_for("/nonexistent/weights.bin", memory_input::read, &input, input.frames(), "out");
    const SeparationStatus status = separate_audio(&params, buffer, sizeof buffer);
    EXPECT_EQ(status, SEPARATION_MODEL_LOAD_FAILED);
    EXPECT_STREQ(buffer, "failed to load model");
    // The reader and input are usable here, so a count of zero shows that the weights are loaded
    // before any audio is requested.
    EXPECT_EQ(input.reads, 0);
}

// The size passed in counts the terminator, so a buffer of n bytes holds at most n - 1 characters
// of the message.
TEST(error_buffer, messages_are_cut_to_the_buffer_and_always_terminated) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // Of the 17 characters 7 fit, and the terminator takes index 7. Index 8 is the first byte past
    // the stated size, and it must keep its 'x' although the array goes on.
    copy_error_message(buffer, 8, "invalid arguments");
    EXPECT_STREQ(buffer, "invalid");
    EXPECT_EQ(buffer[8], 'x');

    // One byte has room for the terminator alone, which leaves an empty string.
    copy_error_message(buffer, 1, "invalid arguments");
    EXPECT_STREQ(buffer, "");

    std::memset(buffer, 'x', sizeof buffer);
    copy_error_message(buffer, sizeof buffer, "ok");
    EXPECT_STREQ(buffer, "ok");
    EXPECT_EQ(buffer[3], 'x');  // nothing after the terminator is touched

    // A null message counts as empty text: the "ok" from before is replaced by a terminator.
    copy_error_message(buffer, sizeof buffer, static_cast<const char*>(nullptr));
    EXPECT_STREQ(buffer, "");

    write_exception_message(std::runtime_error("boom"), buffer, 8);
    EXPECT_STREQ(buffer, "excepti");
    // "exception: boom" has 15 characters, so with its terminator it fills the 16 bytes exactly
    // and nothing is cut.
    write_exception_message(std::runtime_error("boom"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "exception: boom");
    // The prefix takes 11 of the 15 usable characters, which leaves 4 for the description: "a lo".
    write_exception_message(std::runtime_error("a longer description"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "exception: a lo");
}

TEST(error_buffer, null_or_empty_buffers_receive_nothing) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    // The null model makes the call fail, so there is a message to report and only the buffer
    // decides whether it is written.
    const SeparationParams params = params_for(nullptr, never_read, nullptr, 1, "o");
    // A null pointer must win over the size of 512 given with it; the status still tells the
    // caller what happened.
    EXPECT_EQ(separate_audio_with(setup, &params, nullptr, 512), SEPARATION_INVALID_ARGUMENTS);
    char buffer[4] = "abc";
    // With size 0 even a terminator would be out of bounds, so "abc" has to survive whole.
    EXPECT_EQ(separate_audio_with(setup, &params, buffer, 0), SEPARATION_INVALID_ARGUMENTS);
    EXPECT_STREQ(buffer, "abc");
    write_exception_message(std::runtime_error("boom"), buffer, 0);
    EXPECT_STREQ(buffer, "abc");
}

TEST(error_buffer, a_successful_call_leaves_the_buffer_as_it_was) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    memory_input input = music_like(1000);
    char buffer[32] = "previous text";
    const std::filesystem::path folder = fresh_folder("success_buffer");
    // Any model path but "missing.bin" makes the fake loader build its network. The output path
    // points into folder, which must therefore outlive the call.
    const SeparationParams params =
        params_for("model.bin", memory_input::read, &input, input.frames(), folder.c_str());
    EXPECT_EQ(separate_audio_with(setup, &params, buffer, sizeof buffer), SEPARATION_OK);
    EXPECT_STREQ(buffer, "previous text");
}

}  // namespace
}  // namespace separation::testing
