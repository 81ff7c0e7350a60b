// The element-wise kernels on 256-bit registers (AVX2 + FMA).
#include "activation_lanes.hpp"

namespace separation {
namespace {

// The register traits the shared loops take as V: each operation maps to one width of eight
// floats. Loads and stores are the unaligned forms, as the loops step through plain float
// pointers.
struct avx2_lanes {
    using reg = __m256;
    static constexpr int width = 8;
    static reg set(float v) { return _mm256_set1_ps(v); }
    static reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, reg v) { _mm256_storeu_ps(p, v); }
    static reg add(reg a, reg b) { return _mm256_add_ps(a, b); }
    static reg sub(reg a, reg b) { return _mm256_sub_ps(a, b); }
    static reg mul(reg a, reg b) { return _mm256_mul_ps(a, b); }
    static reg div(reg a, reg b) { return _mm256_div_ps(a, b); }
    static reg min(reg a, reg b) { return _mm256_min_ps(a, b); }
    static reg max(reg a, reg b) { return _mm256_max_ps(a, b); }
    static reg fma(reg a, reg b, reg c) { return _mm256_fmadd_ps(a, b, c); }
    // c - a * b with a single rounding, which the range reduction in exp_nonpositive relies on.
    static reg fnmadd(reg a, reg b, reg c) { return _mm256_fnmadd_ps(a, b, c); }
    static reg round(reg v) {
        return _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    // 2^n for an integral n in the normal range, built in the exponent bits.
    static reg power_of_two(reg n) {
        // Adds the exponent bias and shifts it into place: n = -3 gives 124 in the exponent field,
        // which is 0.125.
        return _mm256_castsi256_ps(
            _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23));
    }
    // Setting the sign bit gives -|v|: 2.5 becomes -2.5 and -2.5 stays, so exp_nonpositive gets an
    // argument it accepts.
    static reg negative_magnitude(reg v) { return _mm256_or_ps(v, _mm256_set1_ps(-0.0f)); }
    // if_negative where g < 0, otherwise otherwise.
    static reg select_negative(reg g, reg if_negative, reg otherwise) {
        // The blend takes its second operand where the mask is set, hence the swapped order. -0.0
        // does not count as negative.
        return _mm256_blendv_ps(otherwise, if_negative,
                                _mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_LT_OQ));
    }
    static __m256 add_eights(__m256 lanes, reg e) { return _mm256_add_ps(lanes, e); }
};

}  // namespace

const activation_kernels activations_avx2 = kernels_of<avx2_lanes>();

}  // namespace separation
