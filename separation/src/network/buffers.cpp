#include "separation/buffers.hpp"

#include <algorithm>
#include <cmath>

#include "scratch.hpp"

namespace separation {

chunk_buffers::chunk_buffers(int channels, int chunk_samples, int sources) {
    chunk_length = chunk_samples;
    hop_count = static_cast<int32_t>(std::ceil(static_cast<float>(chunk_samples) * 0x1p-10f));
    pad_left = static_cast<int32_t>(std::floor(512.0f) * 3.0f);
    pad_right = hop_count * 1024 - chunk_samples + pad_left;
    padded_length = (hop_count * 512 + pad_left) * 2;
    frame_count = chunk_samples / 1024 + 1;
    bin_count = 2049;

    mix.resize(channels, chunk_samples);
    targets.resize(sources, channels, chunk_samples);
    padded_mix.resize(channels, padded_length);
    z.resize(channels, bin_count, frame_count);
    x.resize(2 * channels, bin_count - 1, frame_count);
    freq_output.resize(2 * channels * sources, bin_count - 1, frame_count);
    constexpr int level_channels[4] = {48, 96, 192, 384};
    constexpr int freq_rows[4] = {512, 128, 32, 8};
    constexpr int time_lengths[4] = {85995, 21499, 5375, 1344};
    for (int i = 0; i < 4; ++i) {
        freq_encoded[i].resize(level_channels[i], freq_rows[i], 336);
    }
    freq_upsampled.resize(512, 8, 336);
    time_input.resize(1, channels, chunk_samples);
    time_output.resize(1, channels * sources, chunk_samples);
    for (int i = 0; i < 4; ++i) {
        time_encoded[i].resize(1, level_channels[i], time_lengths[i]);
    }
    time_upsampled.resize(1, 512, 1344);
    for (int i = 0; i < 4; ++i) {
        freq_skips[i].resize(level_channels[i], freq_rows[i], 336);
    }
    for (int i = 0; i < 4; ++i) {
        time_skips[i].resize(1, level_channels[i], time_lengths[i]);
    }
    scratch = std::make_shared<scratch_pool>();
}

std::vector<float> make_hann_window() {
    std::vector<float> w(4096);
    for (int i = 0; i < 4096; ++i) {
        const float angle = static_cast<float>(i) * 6.2831855f * 0x1p-12f;
        w[static_cast<size_t>(i)] = (1.0f - std::cos(angle)) * 0.5f;
    }
    return w;
}

std::vector<float> make_window_square_sum(const std::vector<float>& window, int frame_count) {
    const size_t length = static_cast<size_t>(frame_count) * 1024 + 3072;
    std::vector<float> sum(length, 0.0f);
    for (int j = 0; j < frame_count; ++j) {
        const size_t start = static_cast<size_t>(j) * 1024;
        const size_t end = std::min(start + 4096, length);
        for (size_t k = start; k < end; ++k) {
            const float w = window[k - start];
            sum[k] = w * w + sum[k];
        }
    }
    return sum;
}

stft_buffers::stft_buffers(int padded_length)
    : frame_count(padded_length / 1024 + 1), bin_count(2049), pad_length(2048) {
    waveform.resize(2, padded_length);
    window = make_hann_window();
    window_square_sum = make_window_square_sum(window, frame_count);
    left_mirror.assign(2048, 0.0f);
    right_mirror.assign(2048, 0.0f);
    padded_signal.assign(static_cast<size_t>(padded_length) + 4096, 0.0f);
    overlap_sum.assign(static_cast<size_t>(padded_length) + 4096, 0.0f);
    frame_buffer.assign(4096, 0.0f);
    frame_spectra.assign(static_cast<size_t>(frame_count), std::vector<std::complex<float>>(2049));
    spectrogram.resize(2, bin_count, frame_count);
}

}  // namespace separation
