// The product kernel behind every convolution: weights packed once per call,
// patches read in place through one pointer per position and tap.
#pragma once

#include <cstdint>
#include <vector>

#include "conv_job.hpp"
#include "kernel_set.hpp"
#include "scratch.hpp"
#include "separation/weights.hpp"

namespace separation {

// A convolution's weights for conv_positions: rows in groups of one vector
// register (8 rows for avx2, 16 for avx512), each group stored depth index
// after depth index with its rows side by side; rows past the last are zero.
// The bias is padded the same way. The kernels of `set` run the products.
// Both come from the thread's scratch pool: layers pack their weights on
// every call, and fresh pages (cleared by the system, then by us) cost more
// than the packing.
struct packed_conv {
    kernel_set set;
    int64_t group_rows;
    int64_t rows;
    int64_t depth;
    work_buffer values;
    work_buffer bias;
};

// `weights` has one row per output channel and one column per patch value;
// a null `bias` stands for zeros. Every output is the same chain of fused
// multiply-adds whichever set runs it, so the sets agree to the bit.
packed_conv pack_conv(const Eigen::Ref<const matrix>& weights, const float* bias,
                      kernel_set set = active_kernels());

// What is written for each position: the outputs, their GELU, or the gated
// linear unit over them (first half times the sigmoid of the second).
enum class conv_finish { store, gelu, glu };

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
// to whole groups), and `sums` has room for the padded positions too.
// Spares a copy where the caller reads the sums in that layout.
int64_t conv_sum_stride(const packed_conv& weights);
void conv_sums(const packed_conv& weights, int64_t cin, int taps, int64_t count,
               const float* const* sources, float* sums);

}  // namespace separation
