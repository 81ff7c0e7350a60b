// The loop of conv_sums over depth blocks, row tiles and positions, written
// once for any vector width. Each instruction set's translation unit includes
// it with its own register traits and compiler flags; everything here has
// internal linkage, so no copy is shared between units built for different
// processors. It uses no library templates for the same reason.
#pragma once

#include <cstdint>

#include "conv_job.hpp"

namespace separation {
namespace {

inline int64_t smaller(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// G row groups times NR positions of accumulators, summed over one depth
// block. They start from the bias at the first block and from the partial
// sums in `tile` otherwise, and end in `tile` (position j at tile + j * ldt).
// Every output is one chain of fused multiply-adds in depth order, whatever
// the register width.
template <class V, int G, int NR>
void tile_sums(const float* weights, int64_t group_stride, const float* const* sources, int taps,
               int64_t cin, conv_depth_block block, const float* bias, float* tile, int64_t ldt) {
    typename V::reg acc[G][NR];
    const bool first = block.k0 == 0 && block.c0 == 0;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            acc[g][j] = first ? V::load(bias + V::rows * g) : V::load(tile + j * ldt + V::rows * g);
        }
    }
    for (int k = block.k0; k < block.k1; ++k) {
        const float* s[NR];
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            s[j] = sources[j * taps + k];
        }
        const float* w = weights + k * cin * V::rows;
        for (int64_t c = block.c0; c < block.c1; ++c) {
            typename V::reg wv[G];
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                wv[g] = V::load(w + g * group_stride + c * V::rows);
            }
#pragma GCC unroll 12
            for (int j = 0; j < NR; ++j) {
                const typename V::reg b = V::broadcast(s[j] + c);
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    acc[g][j] = V::fma(wv[g], b, acc[g][j]);
                }
            }
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            V::store(tile + j * ldt + V::rows * g, acc[g][j]);
        }
    }
}

// Weights of one tile chunk are kept to about this many bytes, so that they
// stay in the second-level cache while every position of a block passes by.
constexpr int64_t chunk_weight_bytes = 160 * 1024;

template <class V>
void run_conv_sums(const conv_sum_job& job) {
    const int64_t ldt = job.stride;
    const int64_t groups = ldt / V::rows;
    const int64_t padded = conv_padded_positions(job.count);
    const int64_t group_stride = job.depth * V::rows;
    const int64_t taps = job.taps, cin = job.cin;

    const int64_t tile_bytes = V::tile_groups * V::rows * job.block_depth * 4;
    const int64_t tiles = V::tile_count(groups);
    int64_t tiles_per_chunk = chunk_weight_bytes / tile_bytes;
    tiles_per_chunk = tiles_per_chunk < 1 ? 1 : smaller(tiles_per_chunk, tiles);

    // A patch whose taps lie one after the other in memory (the strided
    // convolutions away from the edges, the time branch's convolutions) is
    // one run of cin * taps values: read as one tap, the kernel loses no time
    // between taps, which matters when a tap holds only a few channels.
    const bool collapsible = taps > 1 && job.block_count == 1;
    const conv_depth_block whole{0, 1, 0, cin * taps};

    for (int64_t bi = 0; bi < job.block_count; ++bi) {
        const conv_depth_block block = job.blocks[bi];
        for (int64_t t0 = 0; t0 < tiles; t0 += tiles_per_chunk) {
            const int64_t t1 = smaller(tiles, t0 + tiles_per_chunk);
            for (int64_t j0 = 0; j0 < padded; j0 += conv_position_step) {
                const float* const* src = job.sources + j0 * taps;
                const float* runs[conv_position_step];
                bool contiguous = collapsible;
                for (int64_t j = 0; contiguous && j < conv_position_step; ++j) {
                    runs[j] = src[j * taps];
                    for (int64_t k = 1; contiguous && k < taps; ++k) {
                        contiguous = src[j * taps + k] == runs[j] + k * cin;
                    }
                }
                for (int64_t t = t0; t < t1; ++t) {
                    const int64_t g = V::tile_groups * t;
                    const float* w = job.weights + g * group_stride;
                    const float* b = job.bias + g * V::rows;
                    float* out = job.sums + j0 * ldt + g * V::rows;
                    const int width = static_cast<int>(V::tile_width(t, tiles, groups));
                    const int64_t positions = V::positions(width);
                    for (int64_t j = 0; j < conv_position_step; j += positions) {
                        const float* const* s = contiguous ? runs + j : src + j * taps;
                        const int k = contiguous ? 1 : static_cast<int>(taps);
                        const int64_t c = contiguous ? cin * taps : cin;
                        const conv_depth_block d = contiguous ? whole : block;
                        V::tile(width, w, group_stride, s, k, c, d, b, out + j * ldt, ldt);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace separation
