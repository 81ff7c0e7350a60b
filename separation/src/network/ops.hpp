// Normalisations, activations and the gated linear unit of the network.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "separation/weights.hpp"

namespace separation {

// Exact-form GELU, (erf(v / sqrt 2) + 1) * (v * 0.5), over `count` values
// with a vectorised single-precision erf; out may equal in. This and the
// other element-wise loops below run on the product kernels' instruction
// set and give the same bits on either set.
void gelu_values(const float* in, float* out, int64_t count);
inline void gelu_in_place(float* values, int64_t count) {
    gelu_values(values, values, count);
}

// values[i] = exp(values[i] - shift) for arguments at most 0 (the softmax's
// scores less their largest), vectorised, and the sum of the results in
// eight lanes combined like lane_sum: a softmax exponentiates every score of
// every head, and the general-purpose exponential costs more than the score
// products around it. Within 2 ulp of the exact value; an argument of 0 gives
// exactly 1, one below about -87.3 gives about 1e-38.
float shifted_exp_sum(float* values, int64_t count, float shift);

// The largest of `count` > 0 values.
float max_value(const float* values, int64_t count);

// Softmax of every column (the `rows` scores of one query over all keys,
// columns `stride` apart), left unnormalised: each column holds
// exp(score - its largest), and `inverse` receives one over each column's
// sum; the same bits as max_value, then shifted_exp_sum, column by column.
void softmax_columns(float* scores, int64_t rows, int64_t stride, int64_t columns, float* inverse);

// Single-precision sums with pairwise blocking, so that the rounding error
// stays small for the millions of values a branch or a group normalises.
float pairwise_sum(const float* values, int64_t count);
float lane_sum(const float* values, int64_t count);
float lane_squared_deviation(const float* values, int64_t count, float mean);
// out[k] = lane_sum of the `count` values at first + stride * k, for
// `columns` columns: the same bits, several columns' chains of additions in
// flight at once.
void lane_sums(const float* first, int64_t stride, int64_t columns, int64_t count, float* out);
// out[k] = lane_squared_deviation of the `count` values at first + stride * k
// from `mean`, for `columns` columns: the same bits, several columns at once.
void lane_squared_deviations(const float* first, int64_t stride, int64_t columns, int64_t count,
                             float mean, float* out);
float pairwise_squared_deviation(const float* values, int64_t count, float mean);

float sample_variance(const float* values, int64_t count, float mean);

// Calls body(begin, end) over [0, count) in spans of 65,536 values (a whole
// number of 64-byte lines, so a span of an aligned tensor starts aligned and
// every value takes the same vector path as in one pass); on a kernel team
// each thread takes whole spans.
void for_each_span(int64_t count, const std::function<void(int64_t, int64_t)>& body);

// to[i] = from[i] for i in [0, count) (not overlapping), in spans on the calling thread's
// kernel team: a copy of a whole stage (megabytes) on the calling thread alone left the
// team waiting.
void copy_floats(const float* from, int64_t count, float* to);

// Normalises every (i, ., .) block of x (s0, s1, s2) in groups of s1 / groups
// channels over those channels and all of axis 2; weights by axis 1.
tensor3d group_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, int groups,
                    float eps);

// Normalises every (i, j) row of x (s0, s1, s2) over its s2 values.
tensor3d layer_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, float eps);

matrix gelu(const matrix& x);

// Gated linear unit over `axis`: first half times the sigmoid of the second.
// An odd extent raises network_error.
tensor3d glu(const tensor3d& x, int axis);

// The same on raw storage of extents dims; `out` holds the halved tensor.
void glu_into(const float* x, const int64_t dims[3], int axis, float* out);

// Normalises every column of a (features x tokens) matrix over its features,
// weight and bias by feature: the per-token layer norm in channel-first form.
void layer_norm_columns(const float* in, float* out, int64_t features, int64_t tokens,
                        const float* weight, const float* bias, float eps);

// column = ((column - mean) / deviation) * weight + bias over `channels`
// values, weight and bias by channel: one step of the normalisations below,
// followed by GELU in the same pass when `then_gelu`.
void normalize_column(float* column, int64_t channels, float mean, float deviation,
                      const float* weight, const float* bias, bool then_gelu = false);

// y += glu(normalize_column(wide)) * scale for one column of 2 x channels
// values (weight and bias of 2 x channels, scale of channels) in one pass:
// the residual branch's last steps, without writing the normalised column or
// the gate anywhere.
void normalize_gate_add_column(const float* wide, int64_t channels, float mean, float deviation,
                               const float* weight, const float* bias, const float* scale,
                               float* y);

// A row's mean and its deviation, sqrt(unbiased variance + eps).
struct row_moments {
    float mean;
    float deviation;
};

// The moments row_group_norm takes of one row whose `steps` columns of
// `channels` values follow one another (a single-row tensor); `partial` is
// work space.
row_moments contiguous_row_moments(const float* x, int64_t channels, int64_t steps, float eps,
                                   std::vector<float>& partial);

// One-group normalisation per row of a channel-first (C, rows, steps) tensor:
// row n is normalised over its C x steps values, weight and bias by channel,
// optionally followed by GELU. In place.
void row_group_norm(float* x, int64_t channels, int64_t rows, int64_t steps, const float* weight,
                    const float* bias, float eps, bool apply_gelu);

}  // namespace separation
