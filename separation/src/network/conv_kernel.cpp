#include "conv_kernel.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "ops.hpp"
#include "scratch.hpp"

namespace separation {
namespace {

constexpr int64_t group_rows = 8;

// One block of the patch depth: taps k0..k1, channels c0..c1 of each.
struct depth_block {
    int k0, k1;
    int64_t c0, c1;
};

// Weights of one tile chunk are kept to about this many bytes, so that they
// stay in the second-level cache while every position of a block passes by.
constexpr int64_t chunk_weight_bytes = 160 * 1024;

// Patch values per depth block: a step of `conv_position_step` positions
// reads at most this many values of each, which stays in the first-level
// cache while every tile of a chunk reuses them.
constexpr int64_t depth_block_values = 512;

// Whole taps while several fit a block, otherwise slices of one tap.
std::vector<depth_block> depth_blocks(int64_t cin, int taps) {
    std::vector<depth_block> blocks;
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

// G row groups times NR positions of accumulators, summed over one depth
// block. They start from the bias at the first block and from the partial
// sums in `tile` otherwise, and end in `tile` (position j at tile + j * ldt).
template <int G, int NR>
void tile_sums(const float* weights, int64_t group_stride, const float* const* sources, int taps,
               int64_t cin, depth_block block, const float* bias, float* tile, int64_t ldt) {
    __m256 acc[G][NR];
    const bool first = block.k0 == 0 && block.c0 == 0;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            acc[g][j] = first ? _mm256_loadu_ps(bias + group_rows * g)
                              : _mm256_loadu_ps(tile + j * ldt + group_rows * g);
        }
    }
    for (int k = block.k0; k < block.k1; ++k) {
        const float* s[NR];
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            s[j] = sources[j * taps + k];
        }
        const float* w = weights + k * cin * group_rows;
        for (int64_t c = block.c0; c < block.c1; ++c) {
            __m256 wv[G];
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                wv[g] = _mm256_loadu_ps(w + g * group_stride + c * group_rows);
            }
#pragma GCC unroll 12
            for (int j = 0; j < NR; ++j) {
                const __m256 b = _mm256_broadcast_ss(s[j] + c);
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    acc[g][j] = _mm256_fmadd_ps(wv[g], b, acc[g][j]);
                }
            }
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 12
        for (int j = 0; j < NR; ++j) {
            _mm256_storeu_ps(tile + j * ldt + group_rows * g, acc[g][j]);
        }
    }
}

}  // namespace

packed_conv pack_conv(const Eigen::Ref<const matrix>& weights, const float* bias) {
    packed_conv packed;
    packed.rows = weights.rows();
    packed.depth = weights.cols();
    const int64_t groups = (packed.rows + group_rows - 1) / group_rows;
    packed.values.assign(static_cast<size_t>(groups * packed.depth * group_rows), 0.0f);
    packed.bias.assign(static_cast<size_t>(groups * group_rows), 0.0f);
    // Group by group, depth index by depth index: each step reads eight rows
    // that lie side by side in a column-major matrix.
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t in_group = std::min(group_rows, packed.rows - g * group_rows);
        float* group = packed.values.data() + g * packed.depth * group_rows;
        for (int64_t d = 0; d < packed.depth; ++d) {
            for (int64_t r = 0; r < in_group; ++r) {
                group[d * group_rows + r] = weights(g * group_rows + r, d);
            }
        }
    }
    if (bias != nullptr) {
        std::copy_n(bias, packed.rows, packed.bias.begin());
    }
    return packed;
}

int64_t conv_sum_stride(const packed_conv& weights) {
    return (weights.rows + group_rows - 1) / group_rows * group_rows;
}

void conv_sums(const packed_conv& weights, int64_t cin, int taps, int64_t count,
               const float* const* sources, float* sums) {
    const int64_t ldt = conv_sum_stride(weights);
    const int64_t groups = ldt / group_rows;
    const int64_t padded = conv_padded_positions(count);
    const int64_t group_stride = weights.depth * group_rows;

    // Tiles of two groups; with an odd count the last tile takes three (a
    // lone group would leave the multiply units half idle), and a single
    // group stays alone. Tiles come in chunks whose weights for one depth
    // block fit the second-level cache.
    const std::vector<depth_block> blocks = depth_blocks(cin, taps);
    const int64_t block_depth = std::min(depth_block_values, cin * taps);
    const int64_t tile_bytes = 2 * group_rows * block_depth * int64_t{sizeof(float)};
    const int64_t tiles = std::max<int64_t>(groups / 2, 1);
    const int64_t tiles_per_chunk = std::clamp<int64_t>(chunk_weight_bytes / tile_bytes, 1, tiles);

    // A patch whose taps lie one after the other in memory (the strided
    // convolutions away from the edges, the time branch's convolutions) is
    // one run of cin * taps values: read as one tap, the kernel loses no time
    // between taps, which matters when a tap holds only a few channels.
    const bool collapsible = taps > 1 && blocks.size() == 1;
    const depth_block whole{0, 1, 0, cin * taps};

    for (const depth_block& block : blocks) {
        for (int64_t t0 = 0; t0 < tiles; t0 += tiles_per_chunk) {
            const int64_t t1 = std::min(tiles, t0 + tiles_per_chunk);
            for (int64_t j0 = 0; j0 < padded; j0 += conv_position_step) {
                const float* const* src = sources + j0 * taps;
                const float* runs[conv_position_step];
                bool contiguous = collapsible;
                for (int64_t j = 0; contiguous && j < conv_position_step; ++j) {
                    runs[j] = src[j * taps];
                    for (int k = 1; contiguous && k < taps; ++k) {
                        contiguous = src[j * taps + k] == runs[j] + k * cin;
                    }
                }
                for (int64_t t = t0; t < t1; ++t) {
                    const int64_t g = 2 * t;
                    const float* w = weights.values.data() + g * group_stride;
                    const float* b = weights.bias.data() + g * group_rows;
                    float* out = sums + j0 * ldt + g * group_rows;
                    const int64_t width = t + 1 < tiles ? 2 : groups - g;
                    const int64_t positions = width == 3 ? 4 : 6;  // per tile_sums call
                    for (int64_t j = 0; j < conv_position_step; j += positions) {
                        const float* const* s = contiguous ? runs + j : src + j * taps;
                        const int k = contiguous ? 1 : taps;
                        const int64_t c = contiguous ? cin * taps : cin;
                        const depth_block d = contiguous ? whole : block;
                        float* o = out + j * ldt;
                        if (width == 1) {
                            tile_sums<1, 6>(w, group_stride, s, k, c, d, b, o, ldt);
                        } else if (width == 2) {
                            tile_sums<2, 6>(w, group_stride, s, k, c, d, b, o, ldt);
                        } else {
                            tile_sums<3, 4>(w, group_stride, s, k, c, d, b, o, ldt);
                        }
                    }
                }
            }
        }
    }
}

void conv_positions(const packed_conv& weights, int64_t cin, int taps, int64_t count,
                    const float* const* sources, float* const* destinations, conv_finish finish) {
    const int64_t ldt = conv_sum_stride(weights);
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
