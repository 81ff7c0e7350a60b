#include "conv_kernel.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ops.hpp"
#include "scratch.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

// Patch values per depth block: a step of `conv_position_step` positions
// reads at most this many values of each, which stays in the first-level
// cache while every tile of a chunk reuses them.
constexpr int64_t depth_block_values = 512;

// A convolution's depth blocks: at most `taps` times the slices of one tap,
// kept on the stack (a product of a few positions is called some 100,000
// times per chunk, and a fresh vector each time cost more than the call).
struct depth_block_list {
    static constexpr int64_t kept = 32;
    conv_depth_block inline_blocks[kept];
    std::vector<conv_depth_block> more;
    int64_t count = 0;

    void push_back(conv_depth_block b) {
        if (count < kept) {
            inline_blocks[count] = b;
        } else {
            if (more.empty()) {
                more.assign(inline_blocks, inline_blocks + kept);
            }
            more.push_back(b);
        }
        ++count;
    }
    const conv_depth_block* data() const { return count <= kept ? inline_blocks : more.data(); }
};

// Whole taps while several fit a block, otherwise slices of one tap.
void depth_blocks(int64_t cin, int taps, depth_block_list& blocks) {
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
}

}  // namespace

int64_t conv_sum_stride(const packed_conv& weights) {
    return (weights.rows + weights.group_rows - 1) / weights.group_rows * weights.group_rows;
}

void conv_sums(const packed_conv& weights, int64_t cin, int taps, int64_t count,
               const float* const* sources, float* sums) {
    depth_block_list blocks;
    depth_blocks(cin, taps, blocks);
    const conv_sum_job job{
        weights.values.data(),
        weights.dot_layout ? weights.values.data() + weights.group_values() : nullptr,
        weights.bias.data(),
        weights.rows,
        conv_sum_stride(weights),
        weights.depth,
        cin,
        taps,
        count,
        sources,
        sums,
        blocks.data(),
        blocks.count,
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
