#include "separation/buffers.hpp"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "scratch.hpp"

namespace separation {

namespace {

// The stage tensors of a chunk (up to about 45 MB each) are made and released
// stage by stage. The C library would keep every released one for later and
// raise its own threshold after the first, so that the next ones come from
// its heap and the process keeps the sum of all stages resident. A fixed
// threshold sends every large block to its own mapping, given back to the
// system the moment it is released; small blocks are unaffected.
void release_large_blocks_at_once() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

}  // namespace

chunk_buffers::chunk_buffers(int channels, int chunk_samples, int sources) {
    release_large_blocks_at_once();
    chunk_length = chunk_samples;
    hop_count = static_cast<int32_t>(std::ceil(static_cast<float>(chunk_samples) * 0x1p-10f));
    pad_left = static_cast<int32_t>(std::floor(512.0f) * 3.0f);
    pad_right = hop_count * 1024 - chunk_samples + pad_left;
    padded_length = (hop_count * 512 + pad_left) * 2;
    frame_count = chunk_samples / 1024 + 1;
    bin_count = 2049;

    mix.resize(channels, chunk_samples);
    targets.resize(sources, channels, chunk_samples);
    scratch = std::make_shared<scratch_pool>();
}

scratch_figures scratch_figures_of(const chunk_buffers& buffers) {
    const scratch_arena& arena = buffers.scratch->arena;
    constexpr auto bytes = static_cast<int64_t>(sizeof(float));
    return {arena.planned_floats() * bytes, arena.blocks_off_plan(),
            arena.resident_floats() * bytes, arena.fresh_floats() * bytes};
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
    frame_spectra.assign(static_cast<size_t>(frame_count), std::vector<std::complex<float>>(2049));
    spectrogram.resize(2, bin_count, frame_count);
}

}  // namespace separation
