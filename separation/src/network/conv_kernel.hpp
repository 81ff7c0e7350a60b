// The product kernel behind every convolution: weights packed once per call,
// patches read in place through one pointer per position and tap.
#pragma once

#include <cstdint>
#include <vector>

#include "separation/weights.hpp"

namespace separation {

// A convolution's weights for conv_positions: rows in groups of eight (one
// vector register), each group stored depth index after depth index with its
// eight rows side by side; rows past the last are zero. The bias is padded
// the same way.
struct packed_conv {
    int64_t rows = 0;
    int64_t depth = 0;
    std::vector<float> values;
    std::vector<float> bias;
};

// `weights` has one row per output channel and one column per patch value;
// a null `bias` stands for zeros.
packed_conv pack_conv(const Eigen::Ref<const matrix>& weights, const float* bias);

// What is written for each position: the outputs, their GELU, or the gated
// linear unit over them (first half times the sigmoid of the second).
enum class conv_finish { store, gelu, glu };

// Positions handled by one conv_positions call, and the multiple to which the
// pointer tables are padded.
inline constexpr int64_t conv_block_positions = 96;
inline constexpr int64_t conv_position_step = 12;  // a multiple of 4 and 6

constexpr int64_t conv_padded_positions(int64_t count) {
    return (count + conv_position_step - 1) / conv_position_step * conv_position_step;
}

// `count` (at most conv_block_positions) output positions of a convolution:
// sources[j * taps + k] points to the `cin` contiguous inputs of position j at
// tap k. The table holds count rounded up to conv_position_step positions
// (the padding may point anywhere readable). destinations[j] receives the
// position's rows (half of them for glu). Every output is the bias plus the
// products in depth order, whatever the block and position, so results do not
// depend on how positions are grouped.
void conv_positions(const packed_conv& weights, int64_t cin, int taps, int64_t count,
                    const float* const* sources, float* const* destinations, conv_finish finish);

// The sums of conv_positions without a finish, straight into `sums`: position
// j's rows start at sums + j * conv_sum_stride(weights) (the rows rounded up
// to a multiple of eight), and `sums` has room for the padded positions too.
// Spares a copy where the caller reads the sums in that layout.
int64_t conv_sum_stride(const packed_conv& weights);
void conv_sums(const packed_conv& weights, int64_t cin, int taps, int64_t count,
               const float* const* sources, float* sums);

}  // namespace separation
