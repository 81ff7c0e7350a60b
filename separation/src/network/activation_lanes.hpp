// The element-wise loops of the network (softmax exponentials, sigmoid gate,
// GELU, column maximum, the norms' affine step alone or with the GELU or the
// gate and scaled residual add that follow it), written once for any vector width. Each
// instruction set's unit includes it with its own register traits and flags;
// everything here has internal linkage and uses no library template, so no
// copy built for wider registers is shared with the rest of the engine.
//
// Every lane computes the same chain of operations whatever the width (the
// units are built without floating-point contraction and every fused
// multiply-add is written out), and a tail shorter than a vector goes
// through the same lanes padded, so a value's result does not depend on the
// register width nor on where it sits. Sums keep eight running lanes on
// every width, added in memory order, so they give the same bits too.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "activation_job.hpp"

namespace separation {
namespace {

// exp(x) for x <= 0: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 split in two
// parts so that n ln 2 is exact), a degree-7 polynomial for exp(r), and 2^n
// built in the exponent bits. Clamping at -87.3 keeps n >= -126, a normal
// number, so no lane ever needs a special case.
template <class V>
typename V::reg exp_nonpositive(typename V::reg x) {
    using reg = typename V::reg;
    x = V::max(x, V::set(-87.3f));
    const reg n = V::round(V::mul(x, V::set(1.44269504088896341f)));
    reg r = V::fnmadd(n, V::set(0.693359375f), x);
    r = V::fnmadd(n, V::set(-2.12194440e-4f), r);
    reg y = V::set(1.9875691500e-4f);
    y = V::fma(y, r, V::set(1.3981999507e-3f));
    y = V::fma(y, r, V::set(8.3334519073e-3f));
    y = V::fma(y, r, V::set(4.1665795894e-2f));
    y = V::fma(y, r, V::set(1.6666665459e-1f));
    y = V::fma(y, r, V::set(5.0000001201e-1f));
    y = V::fma(y, V::mul(r, r), V::add(r, V::set(1.0f)));
    return V::mul(y, V::power_of_two(n));
}

// sigmoid(g) from e = exp(-|g|), which never overflows: 1 / (1 + e) for
// g >= 0, e / (1 + e) below.
template <class V>
typename V::reg sigmoid(typename V::reg g) {
    using reg = typename V::reg;
    const reg e = exp_nonpositive<V>(V::negative_magnitude(g));
    const reg one_plus = V::add(V::set(1.0f), e);
    return V::div(V::select_negative(g, e, V::set(1.0f)), one_plus);
}

// Exact-form GELU, (erf(v / sqrt 2) + 1) * (v * 0.5). erf is the rational
// approximation over [-4, 4] (odd numerator of degree 13, even denominator
// of degree 8) that single precision needs; beyond it erf is +-1 in floats.
template <class V>
typename V::reg gelu(typename V::reg v) {
    using reg = typename V::reg;
    const reg x =
        V::max(V::min(V::div(v, V::set(1.41421353816986084f)), V::set(4.0f)), V::set(-4.0f));
    const reg x2 = V::mul(x, x);
    reg p = V::fma(x2, V::set(-2.72614225801306e-10f), V::set(2.77068142495902e-08f));
    p = V::fma(x2, p, V::set(-2.10102402082508e-06f));
    p = V::fma(x2, p, V::set(-5.69250639462346e-05f));
    p = V::fma(x2, p, V::set(-7.34990630326855e-04f));
    p = V::fma(x2, p, V::set(-2.95459980854025e-03f));
    p = V::fma(x2, p, V::set(-1.60960333262415e-02f));
    p = V::mul(x, p);
    reg q = V::fma(x2, V::set(-1.45660718464996e-05f), V::set(-2.13374055278905e-04f));
    q = V::fma(x2, q, V::set(-1.68282697438203e-03f));
    q = V::fma(x2, q, V::set(-7.37332916720468e-03f));
    q = V::fma(x2, q, V::set(-1.42647390514189e-02f));
    const reg erf = V::div(p, q);
    return V::mul(V::add(erf, V::set(1.0f)), V::mul(v, V::set(0.5f)));
}

// Applies `op` to the `rest` (< V::width) values at the end of a run through
// one padded vector: out[i] = op(in[i], other[i]).
template <class V, class Op>
void padded_tail(const float* in, const float* other, float* out, int64_t rest, Op op) {
    alignas(64) float a[V::width] = {}, b[V::width] = {};
    for (int64_t j = 0; j < rest; ++j) {
        a[j] = in[j];
        if (other != nullptr) {
            b[j] = other[j];
        }
    }
    V::store(a, op(V::load(a), V::load(b)));
    for (int64_t j = 0; j < rest; ++j) {
        out[j] = a[j];
    }
}

template <class V>
void gelu_run(const float* in, float* out, int64_t count) {
    int64_t i = 0;
    for (; i + V::width <= count; i += V::width) {
        V::store(out + i, gelu<V>(V::load(in + i)));
    }
    if (i < count) {
        padded_tail<V>(in + i, nullptr, out + i, count - i,
                       [](typename V::reg v, typename V::reg) { return gelu<V>(v); });
    }
}

template <class V>
void gate_run(const float* values, const float* gates, float* out, int64_t count) {
    int64_t i = 0;
    for (; i + V::width <= count; i += V::width) {
        V::store(out + i, V::mul(V::load(values + i), sigmoid<V>(V::load(gates + i))));
    }
    if (i < count) {
        padded_tail<V>(
            values + i, gates + i, out + i, count - i,
            [](typename V::reg v, typename V::reg g) { return V::mul(v, sigmoid<V>(g)); });
    }
}

// Adds whole groups of eight values at `e` (in memory order) to the eight
// running lanes.
inline __m256 add_eights(__m256 lanes, const float* e, int64_t eights) {
    for (int64_t k = 0; k < eights; ++k) {
        lanes = _mm256_add_ps(lanes, _mm256_loadu_ps(e + 8 * k));
    }
    return lanes;
}

// The last partial vector of one exponentials' run from `i` on: whole eights
// join the lanes, what is left is summed in order after them, as on the
// narrowest width; then the lanes are combined pairwise.
template <class V>
float finish_exp_sum(float* values, int64_t i, int64_t count, float shift, __m256 lanes) {
    const typename V::reg s = V::set(shift);
    float tail_sum = 0.0f;
    if (i < count) {
        const int64_t rest = count - i;
        padded_tail<V>(
            values + i, nullptr, values + i, rest,
            [s](typename V::reg v, typename V::reg) { return exp_nonpositive<V>(V::sub(v, s)); });
        lanes = add_eights(lanes, values + i, rest / 8);
        for (int64_t j = rest / 8 * 8; j < rest; ++j) {
            tail_sum += values[i + j];
        }
    }
    alignas(32) float l[8];
    _mm256_store_ps(l, lanes);
    return (((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]))) + tail_sum;
}

// The exponentials and their sums of C runs of `count` values, `stride`
// apart, side by side: each run's sum is one chain of dependent additions,
// so one run at a time waited on the adder; C chains overlap. Every run gets
// the operations it gets alone.
template <class V, int C>
void exp_sums(float* values, int64_t count, int64_t stride, const float* shifts, float* sums) {
    typename V::reg s[C];
    __m256 lanes[C];
    for (int c = 0; c < C; ++c) {
        s[c] = V::set(shifts[c]);
        lanes[c] = _mm256_setzero_ps();
    }
    int64_t i = 0;
    for (; i + V::width <= count; i += V::width) {
        for (int c = 0; c < C; ++c) {
            float* v = values + c * stride + i;
            const typename V::reg e = exp_nonpositive<V>(V::sub(V::load(v), s[c]));
            V::store(v, e);
            lanes[c] = V::add_eights(lanes[c], e);
        }
    }
    for (int c = 0; c < C; ++c) {
        sums[c] = finish_exp_sum<V>(values + c * stride, i, count, shifts[c], lanes[c]);
    }
}

template <class V>
float exp_sum_run(float* values, int64_t count, float shift) {
    float sum = 0.0f;
    exp_sums<V, 1>(values, count, 0, &shift, &sum);
    return sum;
}

// The largest value of each of C runs, side by side (a maximum is exact, so
// how the values are grouped changes no result).
template <class V, int C>
void max_runs(const float* values, int64_t count, int64_t stride, float* tops) {
    typename V::reg top[C];
    for (int c = 0; c < C; ++c) {
        top[c] = V::set(-__builtin_inff());
    }
    int64_t i = 0;
    for (; i + V::width <= count; i += V::width) {
        for (int c = 0; c < C; ++c) {
            top[c] = V::max(top[c], V::load(values + c * stride + i));
        }
    }
    for (int c = 0; c < C; ++c) {
        alignas(64) float lanes[V::width];
        V::store(lanes, top[c]);
        float result = lanes[0];
        for (int j = 1; j < V::width; ++j) {
            result = lanes[j] > result ? lanes[j] : result;
        }
        for (int64_t k = i; k < count; ++k) {
            const float v = values[c * stride + k];
            result = v > result ? v : result;
        }
        tops[c] = result;
    }
}

template <class V>
float max_run(const float* values, int64_t count) {
    float top = 0.0f;
    max_runs<V, 1>(values, count, 0, &top);
    return top;
}

// The softmax of C columns side by side, left unnormalised.
template <class V, int C>
void softmax_group(float* values, int64_t rows, int64_t stride, float* inverse) {
    float tops[C], sums[C];
    max_runs<V, C>(values, rows, stride, tops);
    exp_sums<V, C>(values, rows, stride, tops, sums);
    for (int c = 0; c < C; ++c) {
        inverse[c] = 1.0f / sums[c];
    }
}

template <class V>
void softmax_columns_run(float* values, int64_t rows, int64_t stride, int64_t columns,
                         float* inverse) {
    constexpr int side_by_side = 4;
    int64_t j = 0;
    for (; j + side_by_side <= columns; j += side_by_side) {
        softmax_group<V, side_by_side>(values + j * stride, rows, stride, inverse + j);
    }
    for (; j < columns; ++j) {
        softmax_group<V, 1>(values + j * stride, rows, stride, inverse + j);
    }
}

// A norm's affine step, ((v - mean) / deviation) * w + b, the product and the
// bias in one fused multiply-add.
template <class V>
typename V::reg normalized(typename V::reg v, typename V::reg mean, typename V::reg deviation,
                           typename V::reg w, typename V::reg b) {
    return V::fma(V::div(V::sub(v, mean), deviation), w, b);
}

// The loop of normalize_run with the GELU decided at compile time: chosen
// inside the loop, the GELU's constants no longer fitted the registers beside
// the norm's and were reloaded from the stack for every vector.
template <class V, bool then_gelu>
void normalize_values(const float* in, float* out, int64_t count, float mean, float deviation,
                      const float* weight, const float* bias) {
    const typename V::reg m = V::set(mean), d = V::set(deviation);
    const auto one = [&](typename V::reg v, typename V::reg w, typename V::reg b) {
        const typename V::reg y = normalized<V>(v, m, d, w, b);
        if constexpr (then_gelu) {
            return gelu<V>(y);
        } else {
            return y;
        }
    };
    int64_t i = 0;
    for (; i + V::width <= count; i += V::width) {
        V::store(out + i, one(V::load(in + i), V::load(weight + i), V::load(bias + i)));
    }
    if (i < count) {
        alignas(64) float v[V::width] = {}, w[V::width] = {}, b[V::width] = {};
        const int64_t rest = count - i;
        for (int64_t j = 0; j < rest; ++j) {
            v[j] = in[i + j];
            w[j] = weight[i + j];
            b[j] = bias[i + j];
        }
        V::store(v, one(V::load(v), V::load(w), V::load(b)));
        for (int64_t j = 0; j < rest; ++j) {
            out[i + j] = v[j];
        }
    }
}

template <class V>
void normalize_run(const float* in, float* out, int64_t count, float mean, float deviation,
                   const float* weight, const float* bias, bool then_gelu) {
    if (then_gelu) {
        normalize_values<V, true>(in, out, count, mean, deviation, weight, bias);
    } else {
        normalize_values<V, false>(in, out, count, mean, deviation, weight, bias);
    }
}

template <class V>
void normalize_gate_add_run(const float* wide, int64_t channels, float mean, float deviation,
                            const float* weight, const float* bias, const float* scale, float* y) {
    using reg = typename V::reg;
    const reg m = V::set(mean), d = V::set(deviation);
    // values and gates: the column's two halves, with their weights and biases.
    const auto one = [&](reg value, reg value_w, reg value_b, reg gate, reg gate_w, reg gate_b,
                         reg s, reg to) {
        const reg a = normalized<V>(value, m, d, value_w, value_b);
        const reg g = normalized<V>(gate, m, d, gate_w, gate_b);
        return V::fma(V::mul(a, sigmoid<V>(g)), s, to);
    };
    const float* gates = wide + channels;
    const float* gate_weight = weight + channels;
    const float* gate_bias = bias + channels;
    int64_t i = 0;
    for (; i + V::width <= channels; i += V::width) {
        V::store(y + i, one(V::load(wide + i), V::load(weight + i), V::load(bias + i),
                            V::load(gates + i), V::load(gate_weight + i), V::load(gate_bias + i),
                            V::load(scale + i), V::load(y + i)));
    }
    if (i < channels) {
        alignas(64) float lanes[8][V::width] = {};
        const float* sources[8] = {wide, weight, bias, gates, gate_weight, gate_bias, scale, y};
        const int64_t rest = channels - i;
        for (int k = 0; k < 8; ++k) {
            for (int64_t j = 0; j < rest; ++j) {
                lanes[k][j] = sources[k][i + j];
            }
        }
        V::store(lanes[7],
                 one(V::load(lanes[0]), V::load(lanes[1]), V::load(lanes[2]), V::load(lanes[3]),
                     V::load(lanes[4]), V::load(lanes[5]), V::load(lanes[6]), V::load(lanes[7])));
        for (int64_t j = 0; j < rest; ++j) {
            y[i + j] = lanes[7][j];
        }
    }
}

template <class V>
constexpr activation_kernels kernels_of() {
    return {&exp_sum_run<V>,        &gate_run<V>,
            &gelu_run<V>,           &max_run<V>,
            &normalize_run<V>,      &normalize_gate_add_run<V>,
            &softmax_columns_run<V>};
}

}  // namespace
}  // namespace separation
