// The element-wise kernels on 512-bit registers (AVX-512 F, DQ). Built with
// its own flags and run only where the processor has AVX-512.
// GCC 12's AVX-512 intrinsics fill their unused merge operand from a
// self-initialised variable and then warn that it may be uninitialised
// (GCC bug 105593); the operand is never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "activation_lanes.hpp"

namespace separation {
namespace {

struct avx512_lanes {
    using reg = __m512;
    static constexpr int width = 16;
    static reg set(float v) { return _mm512_set1_ps(v); }
    static reg load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, reg v) { _mm512_storeu_ps(p, v); }
    static reg add(reg a, reg b) { return _mm512_add_ps(a, b); }
    static reg sub(reg a, reg b) { return _mm512_sub_ps(a, b); }
    static reg mul(reg a, reg b) { return _mm512_mul_ps(a, b); }
    static reg div(reg a, reg b) { return _mm512_div_ps(a, b); }
    static reg min(reg a, reg b) { return _mm512_min_ps(a, b); }
    static reg max(reg a, reg b) { return _mm512_max_ps(a, b); }
    static reg fma(reg a, reg b, reg c) { return _mm512_fmadd_ps(a, b, c); }
    static reg fnmadd(reg a, reg b, reg c) { return _mm512_fnmadd_ps(a, b, c); }
    static reg round(reg v) {
        return _mm512_roundscale_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    static reg power_of_two(reg n) {
        return _mm512_castsi512_ps(
            _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23));
    }
    static reg negative_magnitude(reg v) { return _mm512_or_ps(v, _mm512_set1_ps(-0.0f)); }
    static reg select_negative(reg g, reg if_negative, reg otherwise) {
        return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(g, _mm512_setzero_ps(), _CMP_LT_OQ),
                                    otherwise, if_negative);
    }
    // The low eight lanes first, as they lie in memory.
    static __m256 add_eights(__m256 lanes, reg e) {
        lanes = _mm256_add_ps(lanes, _mm512_castps512_ps256(e));
        return _mm256_add_ps(lanes, _mm512_extractf32x8_ps(e, 1));
    }
};

}  // namespace

const activation_kernels activations_avx512 = kernels_of<avx512_lanes>();

}  // namespace separation
