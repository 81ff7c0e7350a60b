// conv_sums on 256-bit registers (AVX2 + FMA): tiles of two groups of eight
// rows by six positions, twelve accumulators of the sixteen registers.
#include <immintrin.h>

#include "conv_tiles.hpp"

namespace separation {
namespace {

struct avx2_registers {
    using reg = __m256;
    static constexpr int64_t rows = 8;
    static constexpr int64_t tile_groups = 2;
    static reg load(const float* p) { return _mm256_loadu_ps(p); }
    static reg broadcast(const float* p) { return _mm256_broadcast_ss(p); }
    static reg fma(reg a, reg b, reg c) { return _mm256_fmadd_ps(a, b, c); }
    static void store(float* p, reg v) { _mm256_storeu_ps(p, v); }

    // Tiles of two groups; with an odd count the last tile takes three (a
    // lone group would leave the multiply units half idle), and a single
    // group stays alone.
    static int64_t tile_count(int64_t groups) { return groups / 2 > 1 ? groups / 2 : 1; }
    static int64_t tile_width(int64_t t, int64_t tiles, int64_t groups) {
        return t + 1 < tiles ? 2 : groups - 2 * t;
    }
    static int64_t positions(int width) { return width == 3 ? 4 : 6; }
    static void tile(int width, const float* w, int64_t group_stride, const float* const* s,
                     int taps, int64_t cin, conv_depth_block d, const float* b, float* o,
                     int64_t ldt) {
        if (width == 1) {
            tile_sums<avx2_registers, 1, 6>(w, group_stride, s, taps, cin, d, b, o, ldt);
        } else if (width == 2) {
            tile_sums<avx2_registers, 2, 6>(w, group_stride, s, taps, cin, d, b, o, ldt);
        } else {
            tile_sums<avx2_registers, 3, 4>(w, group_stride, s, taps, cin, d, b, o, ldt);
        }
    }
};

}  // namespace

void conv_sums_avx2(const conv_sum_job& job) {
    run_conv_sums<avx2_registers>(job);
}

}  // namespace separation
