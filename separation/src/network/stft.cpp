// Short-time Fourier transform of the chunk and its inverse, frame by frame.
#include <algorithm>
#include <array>
#include <cmath>

#include "real_fft.hpp"
#include "scratch.hpp"
#include "separation/buffers.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

constexpr int frame_length = real_fft_length;
constexpr int hop = 1024;

// to[k * to_step] = from[k * from_step] * scale for `count` bins of one
// channel's frame (the spectrogram interleaves the two channels, so its bins
// of one channel lie two apart), real and imaginary parts alike. Read as floats: element by
// element as complex values, each product went through the stack and a
// stalled reload, a fifth of the inverse transform's time.
void scale_bins(const std::complex<float>* from, int from_step, std::complex<float>* to,
                int to_step, int count, float scale) {
    const float* in = reinterpret_cast<const float*>(from);
    float* out = reinterpret_cast<float*>(to);
    for (int k = 0; k < count; ++k) {
        out[2 * to_step * k] = in[2 * from_step * k] * scale;
        out[2 * to_step * k + 1] = in[2 * from_step * k + 1] * scale;
    }
}

// term[j] = ((window[j] * frame[j]) / 4096) / (square_sum[j] + 1e-8) for one
// frame of the inverse. The pointers never overlap, which the compiler must
// be told to vectorise the loop.
void window_frame(const float* __restrict frame, const float* __restrict window,
                  const float* __restrict square_sum, float* __restrict term) {
    for (int j = 0; j < frame_length; ++j) {
        term[j] = ((window[j] * frame[j]) * 0x1p-12f) / (square_sum[j] + 1e-8f);
    }
}

// sum[j] = term[j] + sum[j] for `count` values; the compiler must be told
// that they never overlap to vectorise the loop.
void add_frame_span(const float* __restrict term, float* __restrict sum, int64_t count) {
    for (int64_t j = 0; j < count; ++j) {
        sum[j] = term[j] + sum[j];
    }
}

// Calls body(f) for every frame, blocks of frames split among a team.
template <class Body>
void for_each_frame(int frames, Body&& body) {
    constexpr int block = 16;
    for_each_task((frames + block - 1) / block, [&](int64_t k) {
        const int first = static_cast<int>(k) * block;
        for (int f = first; f < std::min(frames, first + block); ++f) {
            body(f);
        }
    });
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
    const int64_t n = waveform.cols();
    const float scale = 1.0f / std::sqrt(4096.0f);
    for (int c = 0; c < 2; ++c) {
        for (int64_t t = 0; t < n; ++t) {
            padded_signal[static_cast<size_t>(pad_length + t)] = waveform(c, t);
        }
        mirror_pad_ends();
        for_each_frame(frame_count, [&](int f) {
            std::array<float, frame_length> frame;
            const float* src = padded_signal.data() + static_cast<size_t>(f) * hop;
            for (int j = 0; j < frame_length; ++j) {
                frame[static_cast<size_t>(j)] = src[j] * window[static_cast<size_t>(j)];
            }
            auto& spectrum = frame_spectra[static_cast<size_t>(f)];
            real_fft_forward(frame.data(), spectrum.data());
            scale_bins(spectrum.data(), 1, &spectrogram(c, 0, f), 2, bin_count, scale);
        });
    }
}

void stft_buffers::istft() {
    istft_of([this](int c, int f, std::complex<float>* bins) {
        scale_bins(&spectrogram(c, 0, f), 2, bins, 1, bin_count, 1.0f);
    });
}

void stft_buffers::istft_of(const frame_bins_fn& frame_bins) {
    // Both channels of a frame are inverted in the same task, one after the
    // other: the network's output holds a source's two channels side by side,
    // so the second channel's bins are read from the lines the first one's
    // read brought into cache (one channel's frames after the other's, each
    // frame's values were read from memory twice, a fifth of a six-source
    // chunk's inverse). The first channel's windowed frames replace its
    // spectra, the second's go to a work buffer made for the call.
    work_buffer second_terms(static_cast<int64_t>(frame_count) * frame_length);
    const auto frame_term = [&](int c, int64_t f) {
        return c == 0 ? reinterpret_cast<float*>(frame_spectra[static_cast<size_t>(f)].data())
                      : second_terms.data() + f * frame_length;
    };
    const float scale = std::sqrt(4096.0f);
    const int64_t n = waveform.cols();
    // Each frame's windowed signal, divided by the windows' square sum.
    for_each_frame(frame_count, [&](int f) {
        std::array<std::complex<float>, real_fft_bins> second_spectrum;
        std::array<float, frame_length> frame;
        for (int c = 0; c < 2; ++c) {
            std::complex<float>* spectrum =
                c == 0 ? frame_spectra[static_cast<size_t>(f)].data() : second_spectrum.data();
            frame_bins(c, f, spectrum);
            scale_bins(spectrum, 1, spectrum, 1, bin_count, scale);
            real_fft_inverse(spectrum, frame.data());
            window_frame(frame.data(), window.data(), window_square_sum.data() + f * hop,
                         frame_term(c, f));
        }
    });
    // Overlap-add: every sample sums the frames over it from the first on,
    // starting at zero. A block of samples adds each frame's span in frame
    // order, so every sample gets the same additions in the same order as
    // summing its frames one by one, in whole vectors.
    constexpr int64_t block = 16384;
    const int64_t blocks = (n + block - 1) / block;
    for_each_task(2 * blocks, [&](int64_t task) {
        const int c = static_cast<int>(task / blocks);
        const int64_t k = task % blocks;
        const int64_t begin = pad_length + k * block;
        const int64_t end = pad_length + std::min(n, (k + 1) * block);
        std::array<float, block> sum;
        std::fill_n(sum.begin(), end - begin, 0.0f);
        const int64_t first = begin < frame_length ? 0 : (begin - frame_length) / hop + 1;
        const int64_t last = std::min<int64_t>(frame_count - 1, (end - 1) / hop);
        for (int64_t f = first; f <= last; ++f) {
            const int64_t from = std::max(begin, f * hop);
            const int64_t to = std::min(end, f * hop + frame_length);
            add_frame_span(frame_term(c, f) + (from - f * hop), sum.data() + (from - begin),
                           to - from);
        }
        for (int64_t p = begin; p < end; ++p) {
            waveform(c, p - pad_length) = sum[static_cast<size_t>(p - begin)];
        }
    });
}

}  // namespace separation
