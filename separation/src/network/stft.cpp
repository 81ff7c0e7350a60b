#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/FFT>

#include "separation/buffers.hpp"

namespace separation {
namespace {

using fft_type = Eigen::FFT<float>;

void configure(fft_type& transform) {
    transform.SetFlag(fft_type::HalfSpectrum);
    transform.SetFlag(fft_type::Unscaled);
}

}  // namespace

void stft_buffers::mirror_pad_ends() {
    const size_t p = static_cast<size_t>(pad_length);
    const size_t length = padded_signal.size();
    std::copy_n(padded_signal.begin() + static_cast<std::ptrdiff_t>(p), p, left_mirror.begin());
    std::copy_n(padded_signal.begin() + static_cast<std::ptrdiff_t>(length - 2 * p), p,
                right_mirror.begin());
    std::reverse(left_mirror.begin(), left_mirror.end());
    std::reverse(right_mirror.begin(), right_mirror.end());
    std::copy(left_mirror.begin(), left_mirror.end(), padded_signal.begin());
    std::copy(right_mirror.begin(), right_mirror.end(),
              padded_signal.begin() + static_cast<std::ptrdiff_t>(length - p));
}

void stft_buffers::stft() {
    fft_type transform;
    configure(transform);
    const int64_t n = waveform.cols();
    const size_t length = padded_signal.size();
    const float scale = 1.0f / std::sqrt(4096.0f);
    for (int c = 0; c < 2; ++c) {
        for (int64_t t = 0; t < n; ++t) {
            padded_signal[static_cast<size_t>(pad_length + t)] = waveform(c, t);
        }
        mirror_pad_ends();
        for (size_t f = 0; f * 1024 + 4096 <= length; ++f) {
            const float* src = padded_signal.data() + f * 1024;
            for (int j = 0; j < 4096; ++j) {
                frame_buffer[static_cast<size_t>(j)] = src[j] * window[static_cast<size_t>(j)];
            }
            auto& spectrum = frame_spectra[f];
            transform.fwd(spectrum.data(), frame_buffer.data(), 4096);
            for (auto& bin : spectrum) {
                bin = {bin.real() * scale, bin.imag() * scale};
            }
        }
        for (int f = 0; f < frame_count; ++f) {
            for (int k = 0; k < bin_count; ++k) {
                spectrogram(c, k, f) =
                    frame_spectra[static_cast<size_t>(f)][static_cast<size_t>(k)];
            }
        }
    }
}

void stft_buffers::istft() {
    fft_type transform;
    configure(transform);
    const float scale = std::sqrt(4096.0f);
    const int64_t n = waveform.cols();
    for (int c = 0; c < 2; ++c) {
        for (int f = 0; f < frame_count; ++f) {
            for (int k = 0; k < bin_count; ++k) {
                frame_spectra[static_cast<size_t>(f)][static_cast<size_t>(k)] =
                    spectrogram(c, k, f);
            }
        }
        std::fill(overlap_sum.begin(), overlap_sum.end(), 0.0f);
        for (int f = 0; f < frame_count; ++f) {
            auto& spectrum = frame_spectra[static_cast<size_t>(f)];
            for (auto& bin : spectrum) {
                bin = {bin.real() * scale, bin.imag() * scale};
            }
            transform.inv(frame_buffer.data(), spectrum.data(), 4096);
            const size_t o = static_cast<size_t>(f) * 1024;
            for (size_t j = 0; j < 4096; ++j) {
                overlap_sum[o + j] = ((window[j] * frame_buffer[j]) * 0x1p-12f) /
                                         (window_square_sum[o + j] + 1e-8f) +
                                     overlap_sum[o + j];
            }
        }
        for (int64_t t = 0; t < n; ++t) {
            waveform(c, t) = overlap_sum[static_cast<size_t>(pad_length + t)];
        }
    }
}

}  // namespace separation
