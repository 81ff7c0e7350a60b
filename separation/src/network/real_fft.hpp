// Real discrete Fourier transform of one 4,096-value STFT frame and its inverse.
#pragma once

#include <complex>

namespace separation {

// The STFT's frame length, and the count of bins of its half spectrum.
inline constexpr int real_fft_length = 4096;
inline constexpr int real_fft_bins = real_fft_length / 2 + 1;

// bins[k] = sum_j frame[j] exp(-2 pi i j k / 4096) for k = 0 ... 2048,
// unscaled. The frame is read only.
void real_fft_forward(const float* frame, std::complex<float>* bins);

// frame[j] = sum over the whole Hermitian spectrum of bins[k]
// exp(2 pi i j k / 4096), unscaled (4096 times the inverse transform). The
// imaginary parts of the first and the last bin are not read, as a real
// signal's spectrum has none there.
void real_fft_inverse(const std::complex<float>* bins, float* frame);

}  // namespace separation
