// Work buffers of one chunk of the network and of its STFT.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "separation/weights.hpp"
#include "stem_models/model_chunk.hpp"

namespace separation {

using ctensor3d = Eigen::Tensor<std::complex<float>, 3>;

// Length of one chunk of audio the network runs on, in samples.
inline constexpr int chunk_samples_in_use = stem_models::kChunkFrames;

// What one chunk's pass keeps from chunk to chunk: its input, its result and
// the pool its layers take working memory from. Built once per run of the
// apply-model step and reused by every chunk; contents are not cleared. The
// stage tensors between input and result belong to one pass and live only
// as long as a later stage reads them (see infer_chunk).
struct chunk_buffers {
    chunk_buffers(int channels, int chunk_samples, int sources);

    int32_t chunk_length;   // L = 343,980
    int32_t hop_count;      // ceil(L / 1024) = 336
    int32_t pad_left;       // 1,536
    int32_t pad_right;      // 1,620
    int32_t padded_length;  // 347,136
    int32_t frame_count;    // L / 1024 + 1 = 336
    int32_t bin_count;      // 2,049

    matrix mix;        // (2, L)
    tensor3d targets;  // (S, 2, L)

    // Working memory of the layers, kept from chunk to chunk.
    std::shared_ptr<struct scratch_pool> scratch;
};

// What the chunk's large blocks take from its pool's arena: the bytes its plan
// lays out (kept with the buffers for their next chunk), the blocks laid
// out off the plan so far (a first chunk's all; none in a chunk that follows
// the plan), the bytes of the arena's range that hold pages now and the bytes
// of fresh pages it has made (in whole 2 MiB units).
struct scratch_figures {
    int64_t planned_bytes;
    int64_t blocks_off_plan;
    int64_t resident_bytes;
    int64_t fresh_bytes;
};
scratch_figures scratch_figures_of(const chunk_buffers& buffers);

// STFT work record for a signal of N samples per channel (always 2 channels).
struct stft_buffers {
    explicit stft_buffers(int padded_length);

    int32_t frame_count;  // N / 1024 + 1
    int32_t bin_count;    // 2,049
    int32_t pad_length;   // 2,048

    matrix waveform;                       // (2, N)
    std::vector<float> window;             // 4,096
    std::vector<float> window_square_sum;  // (frame_count - 1) * 1024 + 4096
    std::vector<float> left_mirror;        // 2,048
    std::vector<float> right_mirror;       // 2,048
    std::vector<float> padded_signal;      // N + 4,096
    // One frame's spectrum each; in the inverse, its windowed signal (the
    // 2,049 complex values hold its 4,096 floats).
    std::vector<std::vector<std::complex<float>>> frame_spectra;  // frame_count x 2,049
    ctensor3d spectrogram;                                        // (2, 2049, frame_count)

    // Writes the 2,049 bins of channel c's frame f of the spectrum to invert.
    using frame_bins_fn = std::function<void(int c, int f, std::complex<float>* bins)>;

    // Both split their frames among the calling thread's kernel team, if
    // any; every value is computed as on one thread. istft inverts
    // `spectrogram`, istft_of the spectrum that `frame_bins` gives frame by
    // frame (called once for every channel and frame, from any thread of the
    // team, a frame's channel 1 right after its channel 0 on the same
    // thread), so that a spectrum made from other values needs no
    // spectrogram written first.
    void stft();
    void istft();
    void istft_of(const frame_bins_fn& frame_bins);
    void mirror_pad_ends();
};

std::vector<float> make_hann_window();
std::vector<float> make_window_square_sum(const std::vector<float>& window, int frame_count);

}  // namespace separation
