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

packed_conv pack_conv(const Eigen::Ref<const matrix>& weights, const float* bias, kernel_set set) {
    const int64_t group_rows = set == kernel_set::avx512 ? 16 : 8;
    const int64_t groups = (weights.rows() + group_rows - 1) / group_rows;
    packed_conv packed{set,
                       group_rows,
                       weights.rows(),
                       weights.cols(),
                       work_buffer(groups * weights.cols() * group_rows),
                       work_buffer(groups * group_rows)};
    // Group by group, depth index by depth index: each step reads a group's rows
    // that lie side by side in a column-major matrix. Large weights (the
    // transformer's, packed for every chunk) split their groups among a team.
    const auto pack_group = [&](int64_t g) {
        const int64_t in_group = std::min(group_rows, packed.rows - g * group_rows);
        float* group = packed.values.data() + g * packed.depth * group_rows;
        for (int64_t d = 0; d < packed.depth; ++d) {
            for (int64_t r = 0; r < in_group; ++r) {
                group[d * group_rows + r] = weights(g * group_rows + r, d);
            }
            std::fill(group + d * group_rows + in_group, group + (d + 1) * group_rows, 0.0f);
        }
    };
    constexpr int64_t values_to_split = int64_t{1} << 18;
    if (weights.size() >= values_to_split) {
        for_each_task(groups, pack_group);
    } else {
        for (int64_t g = 0; g < groups; ++g) {
            pack_group(g);
        }
    }
    float* padded_bias = packed.bias.data();
    std::fill_n(padded_bias, groups * group_rows, 0.0f);
    if (bias != nullptr) {
        std::copy_n(bias, packed.rows, padded_bias);
    }
    return packed;
}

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
