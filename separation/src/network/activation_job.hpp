// The element-wise kernels each instruction set provides, as plain function
// pointers over raw storage, so the units built for wider registers share
// nothing with the rest of the engine.
#pragma once

#include <cstdint>

namespace separation {

struct activation_kernels {
    // values[i] = exp(values[i] - shift) for arguments at most 0; returns
    // their sum (eight running lanes, combined pairwise, then the tail).
    float (*shifted_exp_sum)(float* values, int64_t count, float shift);
    // out[i] = values[i] * sigmoid(gates[i]); out may equal values.
    void (*gate_by_sigmoid)(const float* values, const float* gates, float* out, int64_t count);
    // out[i] = GELU(in[i]); out may equal in.
    void (*gelu)(const float* in, float* out, int64_t count);
    // The largest of `count` > 0 values.
    float (*max_value)(const float* values, int64_t count);
    // out[i] = ((in[i] - mean) / deviation) * weight[i] + bias[i], then GELU when
    // `then_gelu`: a norm's last step and the activation after it in one pass.
    // out may equal in.
    void (*normalize)(const float* in, float* out, int64_t count, float mean, float deviation,
                      const float* weight, const float* bias, bool then_gelu);
    // One column of 2 x channels values normalised as above (weight and bias of
    // 2 x channels), gated (the first half times the sigmoid of the second) and
    // added, times scale[i], to y[i]: y[i] += a[i] * sigmoid(g[i]) * scale[i].
    void (*normalize_gate_add)(const float* wide, int64_t channels, float mean, float deviation,
                               const float* weight, const float* bias, const float* scale,
                               float* y);
    // The softmax of `columns` columns of `rows` values, `stride` apart, left
    // unnormalised: each value becomes exp(value - its column's largest), as
    // shifted_exp_sum gives it, and inverse[j] = 1 / column j's sum (as
    // shifted_exp_sum returns it). Several columns run side by side; each
    // gets the bits it gets alone.
    void (*softmax_columns)(float* values, int64_t rows, int64_t stride, int64_t columns,
                            float* inverse);
};

// One table per instruction set; each is built with its own flags.
extern const activation_kernels activations_avx2;
extern const activation_kernels activations_avx512;

}  // namespace separation
