/*
 * Checks the transform with 4096-sample frames and a hop of 1024 that stft_buffers holds, and the
 * chunk sizes that lead up to it. stft reads the waveform and writes the spectrogram, istft goes
 * the other way in the same object, so the order of calls decides what each buffer holds. Worked
 * values pin the sizes, the window and the mirrored ends; the later tests compare runs on a kernel
 * team with runs on one thread and record how istft_of calls its callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "separation/buffers.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

// A signal of n samples gets 1 + n / 1024 frames, rounded down, and 4096 samples of padding in
// all: 347136 gives 339 + 1 = 340 frames and 351232 padded samples.
TEST(Stft, RecordSizesFollowTheSignalLength) {
    const stft_buffers engine(347136);
    EXPECT_EQ(engine.frame_count, 340);
    EXPECT_EQ(engine.padded_signal.size(), 351232u);
    EXPECT_EQ(engine.window_square_sum.size(), 351232u);
    const stft_buffers shortest(2048);
    EXPECT_EQ(shortest.frame_count, 3);
    EXPECT_EQ(shortest.window_square_sum.size(), 6144u);
    // 5127 is 5 * 1024 + 7: padded_signal keeps the seven extra samples (5127 + 4096 = 9223), but
    // the last frame ends at 5 * 1024 + 4096 = 9216, and so does the window sum.
    const stft_buffers odd(5127);
    EXPECT_EQ(odd.frame_count, 6);
    EXPECT_EQ(odd.padded_signal.size(), 9223u);
    EXPECT_EQ(odd.window_square_sum.size(), 9216u);
}

TEST(Stft, PeriodicHannWindowAndItsOverlapSum) {
    const std::vector<float> w = make_hann_window();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_NEAR(w[1024], 0.5f, 1e-7f);
    EXPECT_EQ(w[2048], 1.0f);
    EXPECT_GT(w[4095], 0.0f);
    EXPECT_NEAR(w[4095], 0.5 * (1 - std::cos(2 * M_PI * 4095 / 4096)), 1e-7);
    const std::vector<float> sum = make_window_square_sum(w, 340);
    EXPECT_EQ(sum[0], 0.0f);
    // The signal's first sample lies at index 2048, where frame 0 adds 1 squared, frame 1 adds 0.5
    // squared and frame 2 adds 0.
    EXPECT_FLOAT_EQ(sum[2048], 1.25f);
    // Four frames overlap from 3072 up to 348160 = 340 * 1024, where a 341st frame would have to
    // start, so the sum is level only between the two.
    for (size_t i = 3072; i < 348160; i += 997) {
        EXPECT_NEAR(sum[i], 1.5f, 1e-5f);
    }
}

TEST(Stft, MirrorRepeatsTheEdgeSamples) {
    stft_buffers s(5000);
    for (int t = 0; t < 5000; ++t) {
        s.waveform(0, t) = static_cast<float>(t);
        s.waveform(1, t) = 0.0f;
    }
    s.stft();  // leaves channel 1 in padded_signal; redo channel 0 by hand
    std::copy_n(&s.waveform(0, 0), 0, s.padded_signal.begin());
    for (int t = 0; t < 5000; ++t)
        s.padded_signal[static_cast<size_t>(2048 + t)] = static_cast<float>(t);
    s.mirror_pad_ends();
    // The edge sample itself is repeated: index 2047 - i holds sample i, down to sample 2047 at
    // index 0.
    EXPECT_EQ(s.padded_signal[2047], 0.0f);
    EXPECT_EQ(s.padded_signal[2046], 1.0f);
    EXPECT_EQ(s.padded_signal[0], 2047.0f);
    EXPECT_EQ(s.padded_signal[2048 + 5000], 4999.0f);
    EXPECT_EQ(s.padded_signal[2048 + 5001], 4998.0f);
}

TEST(Stft, ConstantSignalHasOnlyTheFirstTwoBins) {
    stft_buffers s(8192);
    s.waveform.setConstant(0.5f);
    s.stft();
    for (int f = 0; f < s.frame_count; ++f) {
        // The window sums to 2048, times 0.5 is 1024, and a scale of 1 / sqrt(4096) = 1 / 64 makes
        // 16; bin 1 gets minus half of that. Mirroring keeps the signal constant, so the end
        // frames agree too.
        EXPECT_NEAR(s.spectrogram(0, 0, f).real(), 16.0f, 1e-4f);
        EXPECT_NEAR(s.spectrogram(1, 1, f).real(), -8.0f, 1e-4f);
        EXPECT_NEAR(std::abs(s.spectrogram(0, 7, f)), 0.0f, 1e-4f);
        EXPECT_EQ(s.spectrogram(0, 0, f).imag(), 0.0f);
        EXPECT_EQ(s.spectrogram(1, 2048, f).imag(), 0.0f);
    }
}

TEST(Stft, InverseGivesTheSignalBackAtBothEnds) {
    stft_buffers s(10240);
    testing::fill_random(s.waveform.data(), s.waveform.size(), 21);
    const matrix original = s.waveform;
    s.stft();
    s.waveform.setConstant(99.0f);  // istft must overwrite every sample
    s.istft();
    // The window squares sum to about 1.25 at the signal's ends and 1.5 inside, so one constant
    // divisor would give the ends back at the wrong level.
    EXPECT_LT((s.waveform - original).cwiseAbs().maxCoeff(), 1e-5f);
}

TEST(Stft, InverseIgnoresImaginaryPartsOfTheEdgeBins) {
    stft_buffers s(6144);
    testing::fill_random(s.waveform.data(), s.waveform.size(), 22);
    s.stft();
    s.istft();
    const matrix first = s.waveform;
    for (int f = 0; f < s.frame_count; ++f) {
        for (int c = 0; c < 2; ++c) {
            s.spectrogram(c, 0, f).imag(5.0f);
            s.spectrogram(c, 2048, f).imag(-3.0f);
        }
    }
    s.istft();
    EXPECT_LT((s.waveform - first).cwiseAbs().maxCoeff(), 1e-6f);
    // Exact zeros also show that nothing of the earlier inverses stays in the overlap-add.
    s.spectrogram.setZero();
    s.istft();
    EXPECT_EQ(s.waveform.cwiseAbs().maxCoeff(), 0.0f);
}

TEST(Stft, BothDirectionsOnATeamGiveTheBitsOfOneThread) {
    stft_buffers alone(70000), teamed(70000);
    testing::fill_random(alone.waveform.data(), alone.waveform.size(), 23);
    teamed.waveform = alone.waveform;
    kernel_team team(3, kernel_team::caller_share::waits);
    alone.stft();
    {
        const kernel_team_scope scope(&team);
        teamed.stft();
    }
    const Eigen::Tensor<bool, 0> same_spectrum = (teamed.spectrogram == alone.spectrogram).all();
    EXPECT_TRUE(same_spectrum());
    // The inverse of a spectrum that is no STFT's, so every frame's share of
    // the overlap-add matters.
    testing::fill_random(reinterpret_cast<float*>(alone.spectrogram.data()),
                         2 * alone.spectrogram.size(), 24);
    teamed.spectrogram = alone.spectrogram;
    teamed.waveform.setConstant(99.0f);
    alone.istft();
    {
        const kernel_team_scope scope(&team);
        teamed.istft();
    }
    EXPECT_TRUE(teamed.waveform == alone.waveform);
    EXPECT_GT(team.helper_tasks(), 0);
}

// The inverse of a spectrum given frame by frame is the inverse of the same
// spectrum written into the spectrogram, and each channel's frame is asked
// for exactly once, also on a team.
TEST(Stft, InverseOfGivenFramesMatchesTheSpectrogramsAndAsksOncePerFrame) {
    stft_buffers written(20000), given(20000);
    testing::fill_random(reinterpret_cast<float*>(written.spectrogram.data()),
                         2 * written.spectrogram.size(), 25);
    written.istft();
    std::vector<std::atomic<int>> asked(static_cast<size_t>(2 * given.frame_count));
    kernel_team team(3, kernel_team::caller_share::waits);
    {
        const kernel_team_scope scope(&team);
        // Several threads may run this callback at once, so it only reads the written spectrogram,
        // fills the bins it was handed and counts with atomics.
        given.istft_of([&](int c, int f, std::complex<float>* bins) {
            asked[static_cast<size_t>(c * given.frame_count + f)] += 1;
            for (int k = 0; k < given.bin_count; ++k) {
                bins[k] = written.spectrogram(c, k, f);
            }
        });
    }
    EXPECT_TRUE(given.waveform == written.waveform);
    for (const std::atomic<int>& count : asked) {
        EXPECT_EQ(count.load(), 1);
    }
}

// A frame's second channel is asked for right after its first, on the same
// thread, so that values the two share a line with are read from cache.
TEST(Stft, InverseAsksForAFramesChannelsBackToBackOnOneThread) {
    stft_buffers given(20000);
    std::mutex lock;
    std::map<std::thread::id, std::vector<std::pair<int, int>>> asked;
    kernel_team team(3);
    {
        const kernel_team_scope scope(&team);
        given.istft_of([&](int c, int f, std::complex<float>* bins) {
            {
                const std::lock_guard hold(lock);
                asked[std::this_thread::get_id()].emplace_back(c, f);
            }
            std::fill_n(bins, given.bin_count, std::complex<float>{1.0f, 0.0f});
        });
    }
    int64_t pairs = 0;
    for (const auto& [thread, calls] : asked) {
        // An odd count would mean that a frame's two channels went to different threads; stopping
        // here also keeps calls[i + 1] below within the vector.
        ASSERT_EQ(calls.size() % 2, 0u);
        for (size_t i = 0; i < calls.size(); i += 2) {
            EXPECT_EQ(calls[i], std::make_pair(0, calls[i].second));
            EXPECT_EQ(calls[i + 1], std::make_pair(1, calls[i].second));
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, given.frame_count);
}

// 343980 samples round up to 336 hops, or 344064 samples. The right pad is the left pad's 1536
// plus the 84 samples missing, 1620, and 343980 + 1536 + 1620 = 347136.
TEST(ChunkBuffers, SizesForTheChunkLengthInUse) {
    const chunk_buffers b(2, 343980, 4);
    EXPECT_EQ(b.hop_count, 336);
    EXPECT_EQ(b.pad_left, 1536);
    EXPECT_EQ(b.pad_right, 1620);
    EXPECT_EQ(b.padded_length, 347136);
    EXPECT_EQ(b.frame_count, 336);
    EXPECT_EQ(b.mix.cols(), 343980);
    EXPECT_EQ(b.targets.dimension(0), 4);
    EXPECT_EQ(b.targets.dimension(2), 343980);
    EXPECT_EQ(stft_buffers(b.padded_length).frame_count, 340);
}

}  // namespace
}  // namespace separation
