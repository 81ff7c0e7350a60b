// conv_sums on 512-bit registers (AVX-512 F): tiles of up to four groups of
// sixteen rows by six positions (or two groups by twelve), at most 24
// accumulators of the 32 registers; products of at most 24 rows run with the
// depth across the lanes (dot_sums). Built with its own flags and run only
// where the processor has AVX-512.
// GCC 12's AVX-512 shuffle intrinsics fill their unused merge operand from a
// self-initialised variable and then warn that it may be uninitialised
// (GCC bug 105593); the operand is never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include "conv_tiles.hpp"

namespace separation {
namespace {

struct avx512_registers {
    using reg = __m512;
    static constexpr int64_t rows = 16;
    static constexpr int64_t tile_groups = 4;
    static reg load(const float* p) { return _mm512_loadu_ps(p); }
    static reg broadcast(const float* p) { return _mm512_set1_ps(*p); }
    static reg fma(reg a, reg b, reg c) { return _mm512_fmadd_ps(a, b, c); }
    static void store(float* p, reg v) { _mm512_storeu_ps(p, v); }

    // Tiles of four groups; the last takes what is left (one to four).
    static int64_t tile_count(int64_t groups) { return (groups + 3) / 4; }
    static int64_t tile_width(int64_t t, int64_t, int64_t groups) {
        return groups - 4 * t < 4 ? groups - 4 * t : 4;
    }
    static int64_t positions(int width) { return width <= 2 ? 12 : 6; }
    static void tile(int width, const float* w, int64_t group_stride, const float* const* s,
                     int taps, int64_t cin, conv_depth_block d, const float* b, float* o,
                     int64_t ldt) {
        switch (width) {
            case 1:
                tile_sums<avx512_registers, 1, 12>(w, group_stride, s, taps, cin, d, b, o, ldt);
                break;
            case 2:
                tile_sums<avx512_registers, 2, 12>(w, group_stride, s, taps, cin, d, b, o, ldt);
                break;
            case 3:
                tile_sums<avx512_registers, 3, 6>(w, group_stride, s, taps, cin, d, b, o, ldt);
                break;
            default:
                tile_sums<avx512_registers, 4, 6>(w, group_stride, s, taps, cin, d, b, o, ldt);
                break;
        }
    }
};

// Products of few rows (the residual branches' narrowing convolutions: 6, 12
// or 24 rows) with the depth across the lanes instead of the rows: in 16-row
// groups they left 10, 4 or 8 of every 16 lanes idle. Each output of a tile
// of R rows by four positions keeps one vector of partial sums over its
// patch, 16 depth values a step in depth order, and the tile's vectors are
// then added across their lanes in one fixed tree; the bias joins last. A
// position's outputs are computed the same way in whichever block it lies, so
// the result does not depend on how positions were grouped.
constexpr int64_t dot_positions = 4;
constexpr int64_t dot_ahead = dot_positions;

bool dot_applies(const conv_sum_job& job) {
    return job.dot_weights != nullptr && job.cin % 16 == 0;
}

// Lane i holds a[2i]'s and a[2i + 1]'s partial sums (within each 128-bit part).
inline __m512 add_pairs(__m512 a, __m512 b) {
    return _mm512_add_ps(_mm512_unpacklo_ps(a, b), _mm512_unpackhi_ps(a, b));
}
// Each 128-bit part holds the four inputs' partial sums over that part.
inline __m512 add_quads(__m512 ab, __m512 cd) {
    return _mm512_add_ps(_mm512_shuffle_ps(ab, cd, 0x44), _mm512_shuffle_ps(ab, cd, 0xee));
}
// Adjacent 128-bit parts added: x's pairs of parts, then y's.
inline __m512 add_parts(__m512 x, __m512 y) {
    return _mm512_add_ps(_mm512_shuffle_f32x4(x, y, 0x88), _mm512_shuffle_f32x4(x, y, 0xdd));
}

// Lane i of the result is the sum of acc[i]'s lanes (N = 16 or 8; with 8 the
// high half repeats the low one).
template <int N>
__m512 lane_totals(const __m512* acc) {
    __m512 c[4];
#pragma GCC unroll 4
    for (int q = 0; q < N / 4; ++q) {
        c[q] = add_quads(add_pairs(acc[4 * q], acc[4 * q + 1]),
                         add_pairs(acc[4 * q + 2], acc[4 * q + 3]));
    }
    if constexpr (N == 16) {
        return add_parts(add_parts(c[0], c[1]), add_parts(c[2], c[3]));
    } else {
        const __m512 d = add_parts(c[0], c[1]);
        return add_parts(d, d);
    }
}

// R rows (from `row`) of four positions; `w` holds the rows' weights depth
// vector after depth vector, the R rows' 16 values side by side.
template <int R>
void dot_tile(const conv_sum_job& job, const float* w, const float* const* sources, int64_t row,
              float* sums) {
    constexpr int P = dot_positions;
    __m512 acc[R * P];
#pragma GCC unroll 16
    for (int i = 0; i < R * P; ++i) {
        acc[i] = _mm512_setzero_ps();
    }
    for (int64_t k = 0; k < job.taps; ++k) {
        const float* s[P];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            s[p] = sources[p * job.taps + k];
        }
        for (int64_t c = 0; c < job.cin; c += 16, w += R * 16) {
            __m512 x[P];
#pragma GCC unroll 4
            for (int p = 0; p < P; ++p) {
                x[p] = _mm512_loadu_ps(s[p] + c);
            }
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) {
                const __m512 wv = _mm512_loadu_ps(w + r * 16);
#pragma GCC unroll 4
                for (int p = 0; p < P; ++p) {
                    acc[p * R + r] = _mm512_fmadd_ps(wv, x[p], acc[p * R + r]);
                }
            }
        }
    }
    alignas(64) float bias[16], out[16];
    for (int i = 0; i < 16; ++i) {
        bias[i] = job.bias[row + i % R];
    }
    _mm512_store_ps(out, _mm512_add_ps(lane_totals<R * P>(acc), _mm512_load_ps(bias)));
    for (int p = 0; p < P; ++p) {
        for (int r = 0; r < R; ++r) {
            sums[p * job.stride + row + r] = out[p * R + r];
        }
    }
}

void dot_sums(const conv_sum_job& job) {
    const int64_t padded = conv_padded_positions(job.count);
    for (int64_t j0 = 0; j0 < padded; j0 += dot_positions) {
        const float* const* src = job.sources + j0 * job.taps;
        // The positions of the frequency branch's rows lie a whole frame
        // apart (multiples of 4 KiB), which no hardware prefetcher follows:
        // the last tap of the next four positions (what they read that these
        // do not) is asked for now.
        if (j0 + dot_ahead < padded) {
            const float* const* next = src + dot_ahead * job.taps;
            for (int64_t p = 0; p < dot_positions; ++p) {
                const float* last = next[p * job.taps + job.taps - 1];
                for (int64_t c = 0; c < job.cin; c += 16) {
                    _mm_prefetch(reinterpret_cast<const char*>(last + c), _MM_HINT_T0);
                }
            }
        }
        float* sums = job.sums + j0 * job.stride;
        const float* w = job.dot_weights;
        for (int64_t row = 0; row < job.rows; row += 4) {
            if (job.rows - row >= 4) {
                dot_tile<4>(job, w, src, row, sums);
                w += 4 * job.depth;
            } else {
                dot_tile<2>(job, w, src, row, sums);
                w += 2 * job.depth;
            }
        }
        for (int64_t p = 0; p < dot_positions; ++p) {
            for (int64_t r = job.rows; r < job.stride; ++r) {
                sums[p * job.stride + r] = 0.0f;
            }
        }
    }
}

}  // namespace

// Row tile by row tile (four rows, the last two where the count is not a
// multiple of four), depth vector by depth vector, each tile's rows' 16
// values side by side.
void conv_dot_layout_avx512(const float* packed, int64_t rows, int64_t depth, float* out) {
    const int64_t vectors = depth / 16;
    for (int64_t row = 0; row < rows; row += 4) {
        const int64_t in_tile = rows - row >= 4 ? 4 : 2;
        for (int64_t v = 0; v < vectors; ++v) {
            for (int64_t r = 0; r < in_tile; ++r) {
                const int64_t rr = row + r;
                const float* from = packed + (rr / 16) * depth * 16 + rr % 16;
                for (int64_t l = 0; l < 16; ++l) {
                    *out++ = from[(v * 16 + l) * 16];
                }
            }
        }
    }
}

void conv_sums_avx512(const conv_sum_job& job) {
    if (dot_applies(job)) {
        dot_sums(job);
    } else {
        run_conv_sums<avx512_registers>(job);
    }
}

}  // namespace separation
