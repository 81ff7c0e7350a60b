// One loaded model handle serving two separations at the same time with the
// real network, each writing complete stems.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "fixtures.hpp"
#include "separation.h"
#include "test_audio.hpp"

namespace separation::testing {
namespace {

// Loads a full set of weights once, then runs two separations on two threads through the same
// handle. Each run has its own input, output folder, status and message buffer, so the model is
// all they share. After both threads are joined the handle is freed, and the vocals file of each
// run is read back and checked.
TEST(HandleEndToEnd, OneHandleServesConcurrentSeparations) {
    const std::string weights = full_model_bytes(true, 21).write("handle.bin");
    SeparationModel* model = nullptr;
    char error[512] = {};
    ASSERT_EQ(separation_model_load(weights.c_str(), &model, error, sizeof error), SEPARATION_OK)
        << error;
    std::filesystem::remove(weights);  // the handle no longer needs the file

    constexpr uint64_t frames = 44100;
    memory_input inputs[2] = {music_like(frames, 31), music_like(frames, 32)};
    const std::filesystem::path folders[2] = {fresh_folder("handle_a"), fresh_folder("handle_b")};
    SeparationStatus statuses[2] = {-1, -1};
    char messages[2][512] = {};
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        runs[i] = std::thread([&, i] {
            // The model path stays null, since the handle supplies the network.
            const SeparationParams params = memory_params(nullptr, inputs[i], folders[i].c_str());
            statuses[i] =
                separate_audio_with_model(model, &params, messages[i], sizeof messages[i]);
        });
    }
    // Both runs must end before the handle is freed and before their statuses are read here.
    for (std::thread& run : runs) {
        run.join();
    }
    // A loaded model does not stand in for the parameters.
    char refused[64] = {};
    EXPECT_EQ(separate_audio_with_model(model, nullptr, refused, sizeof refused),
              SEPARATION_INVALID_ARGUMENTS);
    EXPECT_STREQ(refused, "invalid arguments");
    separation_model_free(model);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(statuses[i], SEPARATION_OK) << messages[i];
        const stem_file file = read_stem_file(folders[i] / "target_3_vocals.wav");
        // Two channels of 44100 frames make 88200 samples, so a shortened stem fails here.
        ASSERT_EQ(file.samples.size(), 2 * frames);
        double energy = 0.0;
        for (const float sample : file.samples) {
            ASSERT_TRUE(std::isfinite(sample));
            energy += static_cast<double>(sample) * sample;
        }
        // An all-zero file would pass the length and finiteness checks, so some energy is required
        // too.
        EXPECT_GT(energy, 0.0);
    }
}

}  // namespace
}  // namespace separation::testing
