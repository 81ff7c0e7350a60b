// The product kernel behind every convolution: weights packed once per call,
// patches read in place through one pointer per position and tap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "conv_job.hpp"
#include "kernel_set.hpp"
#include "scratch.hpp"
#include "separation/kernel_team.hpp"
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
    // AVX-512 products of few rows (conv_dot_shape) keep a second copy of
    // their weights after the groups, in the order their kernel reads.
    bool dot_layout;

    int64_t group_values() const {
        return (rows + group_rows - 1) / group_rows * group_rows * depth;
    }
};

// Room for the packed weights of `rows` output channels over `depth` patch
// values, to be filled by fill_packed: a caller that packs several at once
// takes the room on its own thread and lets a team fill it.
inline packed_conv packed_storage(int64_t rows, int64_t depth, kernel_set set = active_kernels()) {
    const int64_t group_rows = set == kernel_set::avx512 ? 16 : 8;
    const int64_t groups = (rows + group_rows - 1) / group_rows;
    const bool dot = set == kernel_set::avx512 && conv_dot_shape(rows, depth);
    return packed_conv{set,
                       group_rows,
                       rows,
                       depth,
                       work_buffer(groups * depth * group_rows + (dot ? rows * depth : 0)),
                       work_buffer(groups * group_rows),
                       dot};
}

// Fills `packed` (from packed_storage) from rows(r0, n, d, out), which writes
// the weights of rows r0 ... r0 + n - 1 at depth index d to out[0 ... n - 1],
// and the bias (null stands for zeros).
template <class Rows>
void fill_packed_rows(packed_conv& packed, const float* bias, Rows&& rows) {
    const int64_t group_rows = packed.group_rows, depth = packed.depth;
    const int64_t groups = (packed.rows + group_rows - 1) / group_rows;
    // Group by group, depth index by depth index: each step writes a group's
    // rows side by side. Large weights (the transformer's, packed for every
    // chunk) split their groups among a team.
    const auto pack_group = [&](int64_t g) {
        const int64_t in_group = std::min(group_rows, packed.rows - g * group_rows);
        float* group = packed.values.data() + g * depth * group_rows;
        for (int64_t d = 0; d < depth; ++d) {
            rows(g * group_rows, in_group, d, group + d * group_rows);
            std::fill(group + d * group_rows + in_group, group + (d + 1) * group_rows, 0.0f);
        }
    };
    constexpr int64_t values_to_split = int64_t{1} << 16;
    if (packed.rows * depth >= values_to_split) {
        for_each_task(groups, pack_group);
    } else {
        for (int64_t g = 0; g < groups; ++g) {
            pack_group(g);
        }
    }
    if (packed.dot_layout) {
        conv_dot_layout_avx512(packed.values.data(), packed.rows, depth,
                               packed.values.data() + packed.group_values());
    }
    float* padded_bias = packed.bias.data();
    std::fill_n(padded_bias, groups * group_rows, 0.0f);
    if (bias != nullptr) {
        std::copy_n(bias, packed.rows, padded_bias);
    }
}

// fill_packed_rows from value(r, d), the weight of row r at depth index d.
template <class Value>
void fill_packed(packed_conv& packed, const float* bias, Value&& value) {
    fill_packed_rows(packed, bias, [&](int64_t r0, int64_t n, int64_t d, float* out) {
        for (int64_t r = 0; r < n; ++r) {
            out[r] = value(r0 + r, d);
        }
    });
}

// fill_packed_rows from a column-major matrix (row r, depth index d at
// values[d * column_stride + r]): a group's rows at one depth index are one
// contiguous run, copied whole. Packed one value at a time, the
// transformer's weights took about 2 % of a four-source chunk.
inline void fill_packed_columns(packed_conv& packed, const float* bias, const float* values,
                                int64_t column_stride) {
    fill_packed_rows(packed, bias, [&](int64_t r0, int64_t n, int64_t d, float* out) {
        std::copy_n(values + d * column_stride + r0, n, out);
    });
}

// Packed weights of `rows` output channels over `depth` patch values, where
// value(r, d) is the weight of row r at depth index d; a null `bias` stands
// for zeros. Layers whose weights are stored in another order (taps and
// channels of a convolution tensor) are packed straight from it: a reordered
// copy first was a fresh block of up to 10 MB per call, paid for in page
// faults. Each set adds an output's products in one fixed order (one chain of
// fused multiply-adds in depth order, or on AVX-512 for the products of few
// rows 16 chains joined in a fixed tree), so a set gives the same bits on any
// thread and in any block; the two sets agree within rounding.
template <class Value>
packed_conv pack_conv_values(int64_t rows, int64_t depth, const float* bias, Value&& value,
                             kernel_set set = active_kernels()) {
    packed_conv packed = packed_storage(rows, depth, set);
    fill_packed(packed, bias, value);
    return packed;
}

// `weights` has one row per output channel and one column per patch value.
inline packed_conv pack_conv(const Eigen::Ref<const matrix>& weights, const float* bias,
                             kernel_set set = active_kernels()) {
    packed_conv packed = packed_storage(weights.rows(), weights.cols(), set);
    fill_packed_columns(packed, bias, weights.data(), weights.outerStride());
    return packed;
}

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
