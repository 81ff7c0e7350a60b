// The STFT's real transform against a direct double-precision DFT, both ways.
#include "real_fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fixtures.hpp"

namespace separation {
namespace {

constexpr int n = real_fft_length;
// Float rounding over the transform's twelve levels, measured against the
// spectrum's rms: sparse spectra put about 3e-6 on their largest bins. A
// wrong twiddle or a misplaced output is off by the size of a bin.
constexpr double tolerance = 1e-5;

// bins[k] = sum_j frame[j] exp(-2 pi i j k / n), in double precision.
std::vector<std::complex<double>> direct_dft(const std::vector<float>& frame) {
    std::vector<std::complex<double>> bins(real_fft_bins);
    for (int k = 0; k < real_fft_bins; ++k) {
        std::complex<double> sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>((int64_t{j} * k) % n) / n;
            sum += static_cast<double>(frame[static_cast<size_t>(j)]) *
                   std::complex<double>(std::cos(angle), std::sin(angle));
        }
        bins[static_cast<size_t>(k)] = sum;
    }
    return bins;
}

struct frame_case {
    const char* name;
    std::vector<float> frame;
};

std::vector<frame_case> frame_cases() {
    std::vector<float> random(n);
    testing::fill_random(random.data(), n, 31);
    // One value at an odd position: every stage's twiddles and the split's
    // odd half all take part, and a misplaced output shows as a wrong phase.
    std::vector<float> odd_impulse(n, 0.0f);
    odd_impulse[1237] = 1.0f;
    std::vector<float> even_impulse(n, 0.0f);
    even_impulse[2] = -2.0f;
    // A cosine at bin 700 plus a sine at bin 3 (a bin k and its mirror half - k).
    std::vector<float> tones(n);
    for (int j = 0; j < n; ++j) {
        tones[static_cast<size_t>(j)] =
            static_cast<float>(std::cos(2.0 * std::numbers::pi * 700 * j / n) +
                               0.25 * std::sin(2.0 * std::numbers::pi * 3 * j / n));
    }
    return {{"random", random},
            {"odd impulse", odd_impulse},
            {"even impulse", even_impulse},
            {"tones", tones}};
}

// Largest bin error over the spectrum's size, and that size (rms of the bins).
double relative_error(const std::vector<std::complex<float>>& got,
                      const std::vector<std::complex<double>>& want) {
    double worst = 0.0, power = 0.0;
    for (size_t k = 0; k < want.size(); ++k) {
        worst = std::max(worst, std::abs(std::complex<double>(got[k]) - want[k]));
        power += std::norm(want[k]);
    }
    return worst / std::sqrt(power / static_cast<double>(want.size()));
}

TEST(RealFft, ForwardMatchesTheDirectTransform) {
    for (const frame_case& c : frame_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::complex<float>> bins(real_fft_bins, {99.0f, 99.0f});
        real_fft_forward(c.frame.data(), bins.data());
        EXPECT_LT(relative_error(bins, direct_dft(c.frame)), tolerance);
        EXPECT_EQ(bins[0].imag(), 0.0f);
        EXPECT_EQ(bins[n / 2].imag(), 0.0f);
    }
}

TEST(RealFft, InverseOfTheForwardIsTheFrameTimesItsLength) {
    for (const frame_case& c : frame_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::complex<float>> bins(real_fft_bins);
        real_fft_forward(c.frame.data(), bins.data());
        std::vector<float> back(n, 99.0f);
        real_fft_inverse(bins.data(), back.data());
        double worst = 0.0, power = 0.0;
        for (int j = 0; j < n; ++j) {
            const double want = static_cast<double>(c.frame[static_cast<size_t>(j)]) * n;
            worst = std::max(worst, std::abs(back[static_cast<size_t>(j)] - want));
            power += want * want;
        }
        EXPECT_LT(worst / std::sqrt(power / n), tolerance);
    }
}

// A spectrum that is no real frame's: the inverse is the Hermitian
// completion's, with the edge bins' imaginary parts left out.
TEST(RealFft, InverseSumsTheHermitianCompletionAndSkipsEdgeImaginaryParts) {
    std::vector<std::complex<float>> bins(real_fft_bins);
    testing::fill_random(reinterpret_cast<float*>(bins.data()), 2 * real_fft_bins, 32);
    std::vector<float> frame(n);
    real_fft_inverse(bins.data(), frame.data());
    double worst = 0.0, power = 0.0;
    for (int j = 0; j < n; j += 7) {
        double want = bins[0].real() + ((j % 2 == 0) ? 1.0 : -1.0) * bins[n / 2].real();
        for (int k = 1; k < n / 2; ++k) {
            const double angle =
                2.0 * std::numbers::pi * static_cast<double>((int64_t{j} * k) % n) / n;
            want += 2.0 * (bins[static_cast<size_t>(k)].real() * std::cos(angle) -
                           bins[static_cast<size_t>(k)].imag() * std::sin(angle));
        }
        worst = std::max(worst, std::abs(frame[static_cast<size_t>(j)] - want));
        power += want * want;
    }
    EXPECT_LT(worst / std::sqrt(power / (n / 7 + 1)), tolerance);
    bins[0].imag(5.0f);
    bins[n / 2].imag(-3.0f);
    std::vector<float> again(n);
    real_fft_inverse(bins.data(), again.data());
    EXPECT_EQ(again, frame);
}

}  // namespace
}  // namespace separation
