// The plain description of one conv_sums call that each instruction set's
// kernel receives: raw pointers and counts only, no library types, so the
// units built for wider registers share nothing with the rest of the engine.
#pragma once

#include <cstdint>

namespace separation {

// Positions handled by one conv_positions call, and the multiple to which the
// pointer tables are padded.
inline constexpr int64_t conv_block_positions = 96;
inline constexpr int64_t conv_position_step = 12;  // a multiple of 4, 6 and 12

constexpr int64_t conv_padded_positions(int64_t count) {
    return (count + conv_position_step - 1) / conv_position_step * conv_position_step;
}

// One block of the patch depth: taps k0..k1, channels c0..c1 of each.
struct conv_depth_block {
    int k0, k1;
    int64_t c0, c1;
};

// Products whose AVX-512 kernel takes the depth across the lanes (the
// residual branches' narrowing convolutions: 6, 12 or 24 rows, which in
// 16-row groups left 10, 4 or 8 of every 16 lanes idle). Their weights are
// also packed in that kernel's order (conv_dot_layout_avx512).
constexpr bool conv_dot_shape(int64_t rows, int64_t depth) {
    return rows <= 24 && rows % 2 == 0 && rows % 16 != 0 && depth % 16 == 0;
}

struct conv_sum_job {
    const float* weights;      // packed in groups of the kernel's register width
    const float* dot_weights;  // the same in the depth-across-lanes order, or null
    const float* bias;         // padded to whole groups
    int64_t rows;              // output rows (the packed groups' rows past them are zeros)
    int64_t stride;            // rows rounded up to whole groups: one position's sums
    int64_t depth;             // cin * taps
    int64_t cin;
    int64_t taps;
    int64_t count;
    const float* const* sources;
    float* sums;
    const conv_depth_block* blocks;
    int64_t block_count;
    int64_t block_depth;  // values in the largest depth block
};

// One kernel per instruction set; each is built with its own flags.
void conv_sums_avx2(const conv_sum_job& job);
void conv_sums_avx512(const conv_sum_job& job);

// The weights of a conv_dot_shape product, packed in 16-row groups, again in
// the order of the depth-across-lanes kernel (rows * depth values at `out`).
void conv_dot_layout_avx512(const float* packed, int64_t rows, int64_t depth, float* out);

}  // namespace separation
