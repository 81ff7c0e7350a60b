// The model handle: loader reasons reach the caller and the log, and a loaded
// weight file is reused while it stays the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "chunk_network.hpp"
#include "fixtures.hpp"
#include "separation.h"

namespace separation::testing {
namespace {

// Covers loading weights into a handle and the cache behind repeated loads. Broken or absent files
// are written or named, loaded through the C interface, and the reason is compared in the caller's
// buffer and, for broken files, in the lines gathered by a log callback. The cache test compares
// network pointers: the same pointer means reuse, a different one a fresh load. The log callback
// is global state that points at a local vector, so each test that sets it clears it again before
// returning.
struct logged_line {
    int level;
    std::string text;
};

// The text is copied into a string of its own, so the collected lines do not depend on the
// logger's pointer after the callback returns.
void collect(void* user, int level, const char* line) {
    static_cast<std::vector<logged_line>*>(user)->push_back({level, line});
}

// The reason is the loader's bare text, as the log shows it; the caller's buffer has "failed to
// load model: " in front.
struct load_failure_case {
    const char* label;
    weight_file_bytes file;
    const char* reason;
};

class ModelLoadFailure : public ::testing::TestWithParam<load_failure_case> {};

TEST_P(ModelLoadFailure, TellsTheCallerAndTheLogWhy) {
    const load_failure_case& c = GetParam();
    const std::string path = c.file.write(std::string(c.label) + ".bin");
    std::vector<logged_line> lines;
    separation_set_log(collect, &lines, SEPARATION_LOG_DEBUG);
    SeparationModel* model = reinterpret_cast<SeparationModel*>(&lines);  // must be cleared
    char error[512] = {};
    const SeparationStatus status =
        separation_model_load(path.c_str(), &model, error, sizeof error);
    separation_set_log(nullptr, nullptr, SEPARATION_LOG_INFO);
    EXPECT_EQ(status, SEPARATION_MODEL_LOAD_FAILED);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(std::string(error), std::string("failed to load model: ") + c.reason);
    bool logged = false;
    for (const logged_line& line : lines) {
        // Level and whole text must match in the same line, while every line is also checked to
        // hold no line break.
        logged = logged || (line.level == SEPARATION_LOG_ERROR && line.text == c.reason);
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    }
    EXPECT_TRUE(logged) << "the reason never reached the log";
}

// The label serves as file name and as test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Handle, ModelLoadFailure,
    ::testing::Values(load_failure_case{"bad_magic", weight_file_bytes(0x12345678u),
                                        "load_demucs_model: invalid model data (bad magic)"},
                      load_failure_case{"only_magic", weight_file_bytes(four_source_magic),
                                        "load_demucs_model: model file lacks 533 tensors, first "
                                        "channel_downsampler.bias"},
                      load_failure_case{
                          "wrong_size",
                          weight_file_bytes(six_source_magic).record("encoder.0.conv.bias", {47}),
                          "load_single_tensor1d: tensor 'encoder.0.conv.bias' has wrong size in "
                          "model file"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Handle, MissingFileAndMissingArguments) {
    std::vector<logged_line> lines;
    separation_set_log(collect, &lines, SEPARATION_LOG_WARNING);
    SeparationModel* model = nullptr;
    char error[512] = {};
    EXPECT_EQ(separation_model_load("/nonexistent/folder/w.bin", &model, error, sizeof error),
              SEPARATION_MODEL_LOAD_FAILED);
    EXPECT_EQ(std::string(error),
              "failed to load model: load_demucs_model: failed to open /nonexistent/folder/w.bin");
    // A null path is an argument error, unlike the path above that names no file, which is a load
    // failure.
    EXPECT_EQ(separation_model_load(nullptr, &model, error, sizeof error),
              SEPARATION_INVALID_ARGUMENTS);
    EXPECT_EQ(separation_model_load("w.bin", nullptr, error, sizeof error),
              SEPARATION_INVALID_ARGUMENTS);
    EXPECT_EQ(std::string(error), "invalid arguments");
    // Cleared because the same text is expected next; otherwise the earlier message could pass for
    // the new one.
    std::memset(error, 0, sizeof error);
    SeparationParams params = separation_default_params();
    params.total_frames = 44100;
    params.output_dir = "out";
    EXPECT_EQ(separate_audio_with_model(nullptr, &params, error, sizeof error),
              SEPARATION_INVALID_ARGUMENTS);
    EXPECT_EQ(std::string(error), "invalid arguments");

    // Freeing a null handle has to be harmless, as a failed load leaves the caller with one.
    separation_model_free(nullptr);
    separation_set_log(nullptr, nullptr, SEPARATION_LOG_INFO);
    // Informational loader lines stayed below the chosen level.
    for (const logged_line& line : lines) {
        EXPECT_GE(line.level, SEPARATION_LOG_WARNING) << line.text;
    }
}

// One path is used throughout while the file behind it goes from six sources to four, then is
// absent, then has six again. The source count tells which contents a network was loaded from.
TEST(Handle, TheCacheServesOneFileUntilItChanges) {
    const weight_file_bytes first = full_model_bytes(false, 3);
    const std::string path = first.write("cached.bin");
    const auto a = load_demucs_network_cached(path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(load_demucs_network_cached(path), a);
    EXPECT_EQ(a->source_count(), 6);

    // A new version at the same path is loaded afresh; its modification time is set
    // apart from the first one's, as a clock with coarse steps could leave it equal.
    const auto first_written = std::filesystem::last_write_time(path);
    full_model_bytes(true, 4).write("cached.bin");
    std::filesystem::last_write_time(path, first_written + std::chrono::seconds(1));
    const auto b = load_demucs_network_cached(path);
    ASSERT_NE(b, nullptr);
    // The first network is still held by a, so its address cannot be reused and differing pointers
    // do prove a second load.
    EXPECT_NE(b, a);
    EXPECT_EQ(b->source_count(), 4);

    // A file that no longer loads is never answered from memory.
    std::filesystem::remove(path);
    // Networks loaded from this path are still alive here, yet the absent file must give null.
    EXPECT_EQ(load_demucs_network_cached(path), nullptr);
    // The first contents return after a failed load, which must not keep the path from loading
    // again.
    first.write("cached.bin");
    const auto c = load_demucs_network_cached(path);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->source_count(), 6);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace separation::testing
