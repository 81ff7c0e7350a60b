/*
 * Checks the path from source samples to a 44.1 kHz prepared WAV, starting with the Fourier
 * transform it is built on. The transform is compared with a direct sum; block sizes and length
 * rounding are checked on their own; then generated signals are pushed through a JobResampler in
 * packets, finished, and read back from the written file. Finishing receives the source length and
 * rate, which fix the exact output length: missing frames are padded, surplus ones are an error.
 * Those tests look at length, timing, accuracy, stereo match and frequency response.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "fixtures.hpp"
#include "resample/fft.hpp"
#include "resample/job_resampler.hpp"

using namespace stem_engine;

namespace {

// Direct transform used as the reference. Neither direction is scaled, so an inverse plan must
// leave out the 1/n factor too.
std::vector<Complex> naive_dft(const std::vector<Complex>& x, bool inverse) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // The remainder keeps the angle within one turn without changing its sine or cosine,
            // which avoids losing precision at large products. Sums run in double so that the
            // reference is more exact than the float result under test.
            double a = sign * 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) /
                       static_cast<double>(n);
            re += x[j].re * std::cos(a) - x[j].im * std::sin(a);
            im += x[j].re * std::sin(a) + x[j].im * std::cos(a);
        }
        out[k] = {static_cast<float>(re), static_cast<float>(im)};
    }
    return out;
}

// Resamples `frames` frames of a generated signal through a JobResampler into input.wav
// and returns its samples.
std::vector<std::int16_t> resample_to_wav(const std::string& name, std::uint32_t rate,
                                          std::size_t frames,
                                          const std::function<float(std::size_t)>& signal,
                                          std::size_t packet = 1152) {
    std::string path = (test_temp_dir(name) / "input.wav").string();
    auto writer = create_prepared_input(path);
    auto resampler = JobResampler::create(rate);
    // The function returns a value, so a fatal assertion can't be used here.
    EXPECT_TRUE(writer && resampler);
    std::vector<float> block;
    for (std::size_t start = 0; start < frames; start += packet) {
        // The last packet may be shorter: 1000 frames with a packet of 1152 make one push of 1000.
        std::size_t n = std::min(packet, frames - start);
        block.resize(n);
        for (std::size_t i = 0; i < n; ++i) block[i] = signal(start + i);
        // Both channels receive the same signal, which lets a test compare left and right.
        EXPECT_TRUE(resampler->push(block, block, *writer));
    }
    std::atomic<bool> cancel{false};
    // Must come after the last push and before finalising: it brings out the frames still pending
    // and pads the output to the length that follows from source frames and rate.
    EXPECT_TRUE(resampler->finish(*writer, frames, rate, cancel));
    EXPECT_TRUE(finalise_prepared_wav(std::move(*writer)));
    return read_prepared_samples(path);
}

}  // namespace

TEST(stem_Fft, MatchesADirectTransformForMixedAndPrimeSizes) {
    // The fixed seed gives the same input on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Mixes small factors (60), a prime (97), a squared prime (169 = 13 x 13), a block size used
    // for 48 kHz (1911 = 3 x 7 x 7 x 13) and a size with a large prime factor (2042 = 2 x 1021).
    for (std::size_t n : {1u, 2u, 12u, 60u, 97u, 130u, 169u, 4160u / 8, 1911u, 2u * 1021u}) {
        std::vector<Complex> x(n);
        for (auto& v : x) v = {dist(rng), dist(rng)};
        for (bool inverse : {false, true}) {
            FftPlan plan(n, inverse);
            std::vector<Complex> got(n);
            plan.transform(x.data(), got.data());
            auto want = naive_dft(x, inverse);
            double worst = 0;
            for (std::size_t k = 0; k < n; ++k)
                worst = std::max({worst, std::abs(double(got[k].re - want[k].re)),
                                  std::abs(double(got[k].im - want[k].im))});
            // The allowed error grows with the square root of the size: 0.002 for n = 1 and about
            // 0.087 for n = 1911.
            EXPECT_LT(worst, 2e-3 * std::sqrt(double(n))) << "n=" << n << " inverse=" << inverse;
        }
    }
}

TEST(stem_Resampler, BlockSizesAndDelayFollowTheRateRatio) {
    struct {
        std::uint32_t rate;
        std::size_t block_in, block_out, delay;
    } cases[] = {{48000, 2080, 1911, 955}, {22050, 2048, 4096, 2048}, {96000, 2240, 1029, 514}};
    for (auto c : cases) {
        auto r = FftFixedInResampler::create(c.rate, 44100, RESAMPLE_CHUNK_FRAMES,
                                             RESAMPLE_SUB_CHUNKS, 2);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->input_block(), c.block_in) << c.rate;
        EXPECT_EQ(r->output_block(), c.block_out) << c.rate;
        EXPECT_EQ(r->output_delay(), c.delay) << c.rate;
        // A full chunk always completes at least one block here; output comes in whole blocks.
        std::vector<float> chunk(RESAMPLE_CHUNK_FRAMES, 0.0f);
        auto out = r->process(chunk, chunk);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->frames() % c.block_out, 0u);
        // Integer division: input beyond the last whole block stays pending and gives no output
        // yet.
        EXPECT_EQ(out->frames(), (RESAMPLE_CHUNK_FRAMES / c.block_in) * c.block_out);
    }
    auto zero = JobResampler::create(0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().rfind("Failed to create resampler: ", 0), 0u);
}

TEST(stem_Resampler, ExpectedLengthRoundsToNearestFrame) {
    EXPECT_EQ(expected_output_frames(480000, 48000), 441000u);
    EXPECT_EQ(expected_output_frames(3, 32000), 4u);
    // The exact value is 918.75, so this tells rounding to nearest from cutting off.
    EXPECT_EQ(expected_output_frames(1000, 48000), 919u);
    EXPECT_EQ(expected_output_frames(12345, 11025), 4u * 12345u);
    EXPECT_EQ(expected_output_frames(0, 48000), 0u);
}

TEST(stem_Resampler, OutputHasExactLengthAndStaysAlignedWithTheSource) {
    // An impulse one second in must come out one second in: the latency is dropped.
    for (std::uint32_t rate : {48000u, 22050u, 96000u}) {
        const std::size_t frames = rate * 2;
        auto samples = resample_to_wav("resample_impulse_" + std::to_string(rate), rate, frames,
                                       [rate](std::size_t i) { return i == rate ? 0.9f : 0.0f; });
        ASSERT_EQ(samples.size(), 2 * expected_output_frames(frames, rate)) << rate;
        std::size_t peak = 0;
        // Scans the left channel of interleaved samples. Magnitudes are compared because filtering
        // can ring to either side of zero.
        for (std::size_t i = 0; i < samples.size() / 2; ++i)
            if (std::abs(samples[2 * i]) > std::abs(samples[2 * peak])) peak = i;
        EXPECT_NEAR(double(peak), 44100.0, 1.0) << rate;
    }
}

TEST(stem_Resampler, SineSurvivesResamplingCleanly) {
    const double freq = 1000.0;
    for (std::uint32_t rate : {48000u, 22050u, 96000u, 32000u}) {
        auto samples = resample_to_wav(
            "resample_sine_" + std::to_string(rate), rate, rate, [&](std::size_t i) {
                return static_cast<float>(
                    0.5 * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
            });
        ASSERT_EQ(samples.size(), 2u * 44100u);
        double worst = 0;
        // Skips both ends, where the tone starts and stops abruptly and the filter rings, so a
        // comparison with a pure sine would not hold.
        for (std::size_t i = 5000; i < 40000; ++i) {
            // The reference is the same tone sampled at 44.1 kHz with no time shift, so a leftover
            // delay would show up as an error too.
            double want =
                0.5 * std::sin(2.0 * std::numbers::pi * freq * double(i) / 44100.0) * 32767.0;
            worst = std::max(worst, std::abs(samples[2 * i] - want));
            EXPECT_LE(std::abs(samples[2 * i] - samples[2 * i + 1]), 1);
        }
        EXPECT_LT(worst, 4.0) << rate;  // within a few 16-bit steps
    }
}

TEST(stem_Resampler, ShortSelectionsArePaddedToLength) {
    auto short_one =
        resample_to_wav("resample_short", 48000, 1000, [](std::size_t) { return 0.1f; });
    EXPECT_EQ(short_one.size(), 2u * 919u);
    auto tiny = resample_to_wav("resample_tiny", 32000, 3, [](std::size_t) { return 0.1f; });
    EXPECT_EQ(tiny.size(), 2u * 4u);
    auto ten_seconds = resample_to_wav(
        "resample_ten", 48000, 480000, [](std::size_t) { return 0.0f; }, 4096);
    EXPECT_EQ(ten_seconds.size(), 2u * 441000u);
}

TEST(stem_Resampler, CancelStopsThePadding) {
    std::string path = (test_temp_dir("resample_cancel") / "input.wav").string();
    auto writer = create_prepared_input(path);
    auto resampler = JobResampler::create(48000);
    ASSERT_TRUE(writer && resampler);
    std::vector<float> block(100, 0.0f);
    ASSERT_TRUE(resampler->push(block, block, *writer));
    // Set before finishing starts, so the result doesn't depend on thread timing.
    std::atomic<bool> cancel{true};
    // Expected length is far beyond what the pending frames give: padding must run and stop.
    auto finished = resampler->finish(*writer, 48000, 48000, cancel);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text, "cancelled");
    EXPECT_EQ(finished.error().kind, JobErrorKind::cancelled);
}

TEST(stem_Resampler, RefusesWhenMoreFramesWereStoredThanTheSelectionAllows) {
    std::string path = (test_temp_dir("resample_over") / "input.wav").string();
    auto writer = create_prepared_input(path);
    auto resampler = JobResampler::create(48000);
    ASSERT_TRUE(writer && resampler);
    // Three chunks contain whole blocks, so frames are already in the file before the source
    // length is known.
    std::vector<float> block(3 * RESAMPLE_CHUNK_FRAMES, 0.0f);
    ASSERT_TRUE(resampler->push(block, block, *writer));
    ASSERT_GT(writer->frames_written(), 0u);
    std::atomic<bool> cancel{false};
    // Ten source frames at 48 kHz allow only 9 output frames (9.19 rounded). More than that is
    // already stored, so finishing reports an error rather than a success with the wrong length.
    auto finished = resampler->finish(*writer, 10, 48000, cancel);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text,
              "Resampling produced more frames than the selected source duration");
}

TEST(stem_Resampler, KeepsThePassBandAndRejectsWhatWouldAlias) {
    // Returns the level of a 0.5 sine after resampling, relative to full scale. The ends are
    // skipped, and rate and frequency go into the folder name so that the calls don't share a
    // file.
    auto rms_of_tone = [](std::uint32_t rate, double freq) {
        auto samples = resample_to_wav(
            "resample_band_" + std::to_string(rate) + "_" + std::to_string(int(freq)), rate, rate,
            [&](std::size_t i) {
                return static_cast<float>(
                    0.5 * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
            });
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = 4000; i < 40000; ++i, ++n)
            sum += double(samples[2 * i]) * samples[2 * i];
        return std::sqrt(sum / double(n)) / 32767.0;
    };
    // The RMS of a sine is its amplitude divided by the square root of two, about 0.354 here.
    // Dividing by it turns each result into a gain, where 1.0 means unchanged.
    const double full = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms_of_tone(48000, 20000.0) / full, 1.0, 0.02);
    EXPECT_NEAR(rms_of_tone(96000, 20000.0) / full, 1.0, 0.02);
    // For a 22,050 Hz source the limit is its own Nyquist frequency of 11,025 Hz, hence the lower
    // tone.
    EXPECT_NEAR(rms_of_tone(22050, 10000.0) / full, 1.0, 0.02);
    // Above the output's Nyquist frequency: at least 60 dB down.
    EXPECT_LT(rms_of_tone(48000, 23500.0) / full, 1e-3);
    // Without filtering this tone would fold to 44,100 - 30,000 = 14,100 Hz, well inside the
    // audible range.
    EXPECT_LT(rms_of_tone(96000, 30000.0) / full, 1e-3);
}
