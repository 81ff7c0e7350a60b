// Encoder, decoder and residual-branch layers of both branches.
#pragma once

#include "ops.hpp"
#include "separation/weights.hpp"

namespace separation {

// Residual branch of an encoder or decoder layer, in place on a channel-first
// tensor y (C, rows, T); every row is an independent sequence along T. y ends
// with extents (C, rows, length); `y` must hold room for C x rows x
// max(T, length) values.
void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int branch, int role, int level, int64_t length);

// Adds a decoder's skip connection to its input, in place.
inline void add_skip(tensor3d& input, const tensor3d& skip) {
    for_each_span(input.size(), [&](int64_t begin, int64_t end) {
        Eigen::Map<Eigen::ArrayXf>(input.data() + begin, end - begin) +=
            Eigen::Map<const Eigen::ArrayXf>(skip.data() + begin, end - begin);
    });
}

// Frequency branch, tensors (channels, frequency rows, frames). The decoders'
// `_summed` forms take input + skip already added (add_skip) and consume it:
// it is released once read, before the output is made.
void freq_encoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output);
void freq_decoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output, const tensor3d& skip);
void freq_decoder_layer_summed(const demucs_weights& weights, int layer, tensor3d& summed,
                               tensor3d& output);

// Time branch, tensors (1, channels, samples).
void time_encoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output);
void time_decoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output, const tensor3d& skip);
void time_decoder_layer_summed(const demucs_weights& weights, int layer, tensor3d& summed,
                               tensor3d& output);

}  // namespace separation
