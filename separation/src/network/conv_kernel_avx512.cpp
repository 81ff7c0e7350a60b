// conv_sums on 512-bit registers (AVX-512 F): tiles of up to four groups of
// sixteen rows by six positions (or two groups by twelve), at most 24
// accumulators of the 32 registers. Built with its own flags and run only
// where the processor has AVX-512.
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

}  // namespace

void conv_sums_avx512(const conv_sum_job& job) {
    run_conv_sums<avx512_registers>(job);
}

}  // namespace separation
