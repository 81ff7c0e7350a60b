// Encoder, decoder and residual-branch layers of both branches.
#pragma once

#include "separation/weights.hpp"

namespace separation {

// Residual branch of an encoder or decoder layer, in place on a channel-first
// tensor y (C, rows, T); every row is an independent sequence along T. y ends
// with extents (C, rows, length); `y` must hold room for C x rows x
// max(T, length) values.
void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int branch, int role, int level, int64_t length);

// Frequency branch, tensors (channels, frequency rows, frames).
void freq_encoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output);
void freq_decoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output, const tensor3d& skip);

// Time branch, tensors (1, channels, samples).
void time_encoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output);
void time_decoder_layer(const demucs_weights& weights, int layer, const tensor3d& input,
                        tensor3d& output, const tensor3d& skip);

}  // namespace separation
