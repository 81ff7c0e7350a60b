#include "ops.hpp"

#include <cstdio>
#include <vector>

namespace separation {

void gelu_in_place(float* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        values[i] = gelu_value(values[i]);
    }
}

namespace {

constexpr int64_t sum_block = 512;

float mean_of(const float* values, int64_t count) { return pairwise_sum(values, count) / static_cast<float>(count); }

}  // namespace

float pairwise_sum(const float* values, int64_t count)
{
    if (count <= sum_block) {
        return Eigen::Map<const Eigen::ArrayXf>(values, count).sum();
    }
    const int64_t half = (count / 2 + sum_block - 1) / sum_block * sum_block;
    return pairwise_sum(values, half) + pairwise_sum(values + half, count - half);
}

float pairwise_squared_deviation(const float* values, int64_t count, float mean)
{
    if (count <= sum_block) {
        return (Eigen::Map<const Eigen::ArrayXf>(values, count) - mean).square().sum();
    }
    const int64_t half = (count / 2 + sum_block - 1) / sum_block * sum_block;
    return pairwise_squared_deviation(values, half, mean) + pairwise_squared_deviation(values + half, count - half, mean);
}

namespace {

}  // namespace

float sample_variance(const float* values, int64_t count, float mean)
{
    return pairwise_squared_deviation(values, count, mean) / static_cast<float>(count - 1);
}

tensor3d group_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, int groups, float eps)
{
    const int64_t s0 = x.dimension(0), s1 = x.dimension(1), s2 = x.dimension(2);
    tensor3d result(s0, s1, s2);
    result.setZero();
    const int64_t k = s1 / groups;
    std::vector<float> block(static_cast<size_t>(k * s2));
    for (int64_t i = 0; i < s0; ++i) {
        for (int g = 0; g < groups; ++g) {
            size_t n = 0;
            for (int64_t t = 0; t < s2; ++t) {
                for (int64_t c = g * k; c < g * k + k; ++c) {
                    block[n++] = x(i, c, t);
                }
            }
            const float m = mean_of(block.data(), k * s2);
            const float v = sample_variance(block.data(), k * s2, m);
            const float s = std::sqrt(v + eps);
            for (int64_t t = 0; t < s2; ++t) {
                for (int64_t c = g * k; c < g * k + k; ++c) {
                    result(i, c, t) = ((x(i, c, t) - m) / s) * weight(c) + bias(c);
                }
            }
        }
    }
    return result;
}

tensor3d layer_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, float eps)
{
    const int64_t s0 = x.dimension(0), s1 = x.dimension(1), s2 = x.dimension(2);
    tensor3d result(s0, s1, s2);
    std::vector<float> row(static_cast<size_t>(s2));
    for (int64_t i = 0; i < s0; ++i) {
        for (int64_t j = 0; j < s1; ++j) {
            for (int64_t k = 0; k < s2; ++k) {
                row[static_cast<size_t>(k)] = x(i, j, k);
            }
            const float m = mean_of(row.data(), s2);
            const float s = std::sqrt(sample_variance(row.data(), s2, m) + eps);
            for (int64_t k = 0; k < s2; ++k) {
                result(i, j, k) = ((x(i, j, k) - m) / s) * weight(k) + bias(k);
            }
        }
    }
    return result;
}

matrix gelu(const matrix& x)
{
    matrix result = x;
    gelu_in_place(result.data(), result.size());
    return result;
}

tensor3d glu(const tensor3d& x, int axis)
{
    const int64_t extent = x.dimension(axis);
    if (extent % 2 != 0) {
        std::fputs("Dimension size must be evenly divisible by 2\n", stderr);
        throw network_error("Dimension size must be evenly divisible by 2");
    }
    Eigen::array<Eigen::Index, 3> dims = {x.dimension(0), x.dimension(1), x.dimension(2)};
    dims[static_cast<size_t>(axis)] = extent / 2;
    tensor3d result(dims[0], dims[1], dims[2]);
    // Walk the result as (inner, half, outer) blocks around the gated axis.
    int64_t inner = 1;
    for (int a = 0; a < axis; ++a) {
        inner *= x.dimension(a);
    }
    int64_t outer = 1;
    for (int a = axis + 1; a < 3; ++a) {
        outer *= x.dimension(a);
    }
    const int64_t half = extent / 2;
    const float* src = x.data();
    float* dst = result.data();
    for (int64_t o = 0; o < outer; ++o) {
        const float* block = src + o * inner * extent;
        for (int64_t h = 0; h < half; ++h) {
            const float* a = block + h * inner;
            const float* b = block + (h + half) * inner;
            for (int64_t i = 0; i < inner; ++i) {
                *dst++ = a[i] * sigmoid(b[i]);
            }
        }
    }
    return result;
}

void layer_norm_columns(const float* in, float* out, int64_t features, int64_t tokens, const float* weight,
                        const float* bias, float eps)
{
    for (int64_t t = 0; t < tokens; ++t) {
        const float* column = in + t * features;
        float* target = out + t * features;
        const float m = mean_of(column, features);
        const float s = std::sqrt(sample_variance(column, features, m) + eps);
        for (int64_t c = 0; c < features; ++c) {
            target[c] = ((column[c] - m) / s) * weight[c] + bias[c];
        }
    }
}

void row_group_norm(tensor3d& x, const tensor1d& weight, const tensor1d& bias, float eps, bool apply_gelu)
{
    const int64_t channels = x.dimension(0), rows = x.dimension(1), steps = x.dimension(2);
    const int64_t count = channels * steps;
    std::vector<float> slice(static_cast<size_t>(count));
    float* data = x.data();
    for (int64_t n = 0; n < rows; ++n) {
        for (int64_t t = 0; t < steps; ++t) {
            std::copy_n(data + channels * (n + rows * t), channels, slice.data() + channels * t);
        }
        const float m = mean_of(slice.data(), count);
        const float s = std::sqrt(sample_variance(slice.data(), count, m) + eps);
        for (int64_t t = 0; t < steps; ++t) {
            float* column = data + channels * (n + rows * t);
            for (int64_t c = 0; c < channels; ++c) {
                const float z = ((column[c] - m) / s) * weight(c) + bias(c);
                column[c] = apply_gelu ? gelu_value(z) : z;
            }
        }
    }
}

}  // namespace separation
