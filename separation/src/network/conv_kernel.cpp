#include "conv_kernel.hpp"

#include <algorithm>
#include <cstring>

#include "ops.hpp"
#include "scratch.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

// Patch values per depth block: a step of `conv_position_step` positions
// reads at most this many values of each, which stays in the first-level
// cache while every tile of a chunk reuses them.
constexpr int64_t depth_block_values = 512;

// Whole taps while several fit a block, otherwise slices of one tap.
std::vector<conv_depth_block> depth_blocks(int64_t cin, int taps) {
    std::vector<conv_depth_block> blocks;
    if (cin <= depth_block_values) {
        const int per_block = static_cast<int>(depth_block_values / cin);
        for (int k0 = 0; k0 < taps; k0 += per_block) {
            blocks.push_back({k0, std::min(taps, k0 + per_block), 0, cin});
        }
    } else {
        for (int k = 0; k < taps; ++k) {
            for (int64_t c0 = 0; c0 < cin; c0 += depth_block_values) {
                blocks.push_back({k, k + 1, c0, std::min(cin, c0 + depth_block_values)});
            }
        }
    }
    return blocks;
}

}  // namespace

int64_t conv_sum_stride(const packed_conv& weights) {
    return (weights.rows + weights.group_rows - 1) / weights.group_rows * weights.group_rows;
}

void conv_sums(const packed_conv& weights, int64_t cin, int taps, int64_t count,
               const float* const* sources, float* sums) {
    const std::vector<conv_depth_block> blocks = depth_blocks(cin, taps);
    const conv_sum_job job{weights.values.data(),
                           weights.bias.data(),
                           conv_sum_stride(weights),
                           weights.depth,
                           cin,
                           taps,
                           count,
                           sources,
                           sums,
                           blocks.data(),
                           static_cast<int64_t>(blocks.size()),
                           std::min(depth_block_values, cin * taps)};
    if (weights.set == kernel_set::avx512) {
        conv_sums_avx512(job);
    } else {
        conv_sums_avx2(job);
    }
}

void conv_positions(const packed_conv& weights, int64_t cin, int taps, int64_t count,
                    const float* const* sources, float* const* destinations, conv_finish finish) {
    const int64_t ldt = conv_sum_stride(weights);
    // Plain stores into whole rows of positions that follow one another (a
    // block of the transformer's and the 1x1 layers' products) are summed
    // straight into place: the kernel writes every padded position, so only
    // when there is no padding. Same sums, one copy less.
    if (finish == conv_finish::store && ldt == weights.rows &&
        conv_padded_positions(count) == count) {
        bool contiguous = true;
        for (int64_t j = 1; contiguous && j < count; ++j) {
            contiguous = destinations[j] == destinations[0] + j * ldt;
        }
        if (contiguous) {
            conv_sums(weights, cin, taps, count, sources, destinations[0]);
            return;
        }
    }
    work_buffer tile(conv_padded_positions(count) * ldt);
    conv_sums(weights, cin, taps, count, sources, tile.data());

    // Positions whose outputs follow one another are finished in one call.
    const int64_t rows = weights.rows;
    const int64_t written = finish == conv_finish::glu ? rows / 2 : rows;
    for (int64_t j = 0; j < count;) {
        int64_t run = 1;
        while (ldt == rows && j + run < count &&
               destinations[j + run] == destinations[j] + run * written) {
            ++run;
        }
        const float* sums = tile.data() + j * ldt;
        switch (finish) {
            case conv_finish::store:
                std::memcpy(destinations[j], sums, static_cast<size_t>(run * rows) * sizeof(float));
                break;
            case conv_finish::gelu:
                gelu_values(sums, destinations[j], run * rows);
                break;
            case conv_finish::glu: {
                const int64_t dims[3] = {rows, run, 1};
                glu_into(sums, dims, 0, destinations[j]);
                break;
            }
        }
        j += run;
    }
}

}  // namespace separation
