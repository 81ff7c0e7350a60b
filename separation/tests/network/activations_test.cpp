// The element-wise kernels (softmax exponentials, sigmoid gate, GELU, maximum,
// the norms' affine step alone and fused with GELU or the gate and scaled
// add) of every instruction set this processor runs, against double-precision
// references over runs with and without a tail shorter than a vector, the
// fused steps against their separate steps, and the sets against each other
// bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activation_job.hpp"
#include "fixtures.hpp"
#include "kernel_set.hpp"

namespace separation {
namespace {

struct named_set {
    const char* name;
    const activation_kernels* kernels;
};

std::vector<named_set> sets_here() {
    std::vector<named_set> sets;
    if (kernels_supported(kernel_set::avx2)) {
        sets.push_back({"avx2", &activations_avx2});
    }
    if (kernels_supported(kernel_set::avx512)) {
        sets.push_back({"avx512", &activations_avx512});
    }
    return sets;
}

// Lengths around one and two vectors of either width, and a long run with a
// tail; each also starts one value past an aligned start.
const int64_t lengths[] = {1, 5, 7, 8, 9, 15, 16, 17, 23, 24, 31, 33, 47, 1003, 4099, 20011};

struct kernel_outputs {
    std::vector<float> gelu, gated, exps, sum_and_max, normalized, normalized_gelu, gate_added,
        softmax;
};

constexpr float norm_mean = 0.37f, norm_deviation = 1.9f;

// A norm's weights and biases and a residual branch's scale for n channels
// (2n for the gate's column), and its residual.
struct norm_inputs {
    std::vector<float> weight, bias, scale, residual;
    explicit norm_inputs(int64_t n, unsigned seed)
        : weight(static_cast<size_t>(2 * n)),
          bias(weight.size()),
          scale(weight.size() / 2),
          residual(scale.size()) {
        testing::fill_random(weight.data(), 2 * n, seed + 3, 1.5f);
        testing::fill_random(bias.data(), 2 * n, seed + 4, 1.0f);
        testing::fill_random(scale.data(), n, seed + 5, 1.0f);
        testing::fill_random(residual.data(), n, seed + 6, 2.0f);
    }
};

kernel_outputs run_all(const activation_kernels& k, int64_t n, int64_t offset, unsigned seed) {
    std::vector<float> in(static_cast<size_t>(n + offset)), gates(in.size()), scores(in.size());
    testing::fill_random(in.data(), n + offset, seed, 3.0f);
    testing::fill_random(gates.data(), n + offset, seed + 1, 30.0f);
    testing::fill_random(scores.data(), n + offset, seed + 2, 3.0f);
    kernel_outputs out;
    out.gelu.assign(in.size(), 0.0f);
    out.gated.assign(in.size(), 0.0f);
    k.gelu(in.data() + offset, out.gelu.data() + offset, n);
    k.gate_by_sigmoid(in.data() + offset, gates.data() + offset, out.gated.data() + offset, n);
    const float top = k.max_value(scores.data() + offset, n);
    out.exps = scores;
    const float sum = k.shifted_exp_sum(out.exps.data() + offset, n, top);
    out.sum_and_max = {sum, top};
    const norm_inputs norm(n, seed);
    out.normalized.assign(in.size(), 0.0f);
    out.normalized_gelu.assign(in.size(), 0.0f);
    k.normalize(in.data() + offset, out.normalized.data() + offset, n, norm_mean, norm_deviation,
                norm.weight.data(), norm.bias.data(), false);
    k.normalize(in.data() + offset, out.normalized_gelu.data() + offset, n, norm_mean,
                norm_deviation, norm.weight.data(), norm.bias.data(), true);
    // The gate's column: n values, then n gates.
    std::vector<float> wide(static_cast<size_t>(2 * n));
    std::copy(in.begin() + offset, in.end(), wide.begin());
    std::copy(gates.begin() + offset, gates.end(), wide.begin() + n);
    out.gate_added = norm.residual;
    k.normalize_gate_add(wide.data(), n, norm_mean, norm_deviation, norm.weight.data(),
                         norm.bias.data(), norm.scale.data(), out.gate_added.data());
    // Five columns of the run's scores side by side (a group and one left),
    // then their inverse sums.
    constexpr int64_t columns = 5;
    out.softmax.assign(static_cast<size_t>(n * columns), 0.0f);
    for (int64_t j = 0; j < columns; ++j) {
        std::copy(scores.begin() + offset, scores.end(), out.softmax.begin() + j * n);
        out.softmax[static_cast<size_t>(j * n)] += static_cast<float>(j);
    }
    std::vector<float> inverse(static_cast<size_t>(columns));
    k.softmax_columns(out.softmax.data(), n, n, columns, inverse.data());
    out.softmax.insert(out.softmax.end(), inverse.begin(), inverse.end());
    return out;
}

TEST(ActivationKernels, EverySetMatchesTheExactFunctionsWithAndWithoutATail) {
    for (const named_set& set : sets_here()) {
        for (const int64_t n : lengths) {
            for (const int64_t offset : {0, 1}) {
                const std::string label = std::string(set.name) + ", " + std::to_string(n) +
                                          " values from " + std::to_string(offset);
                const unsigned seed = static_cast<unsigned>(n * 2 + offset);
                const kernel_outputs out = run_all(*set.kernels, n, offset, seed);
                std::vector<float> in(static_cast<size_t>(n + offset)), gates(in.size()),
                    scores(in.size());
                testing::fill_random(in.data(), n + offset, seed, 3.0f);
                testing::fill_random(gates.data(), n + offset, seed + 1, 30.0f);
                testing::fill_random(scores.data(), n + offset, seed + 2, 3.0f);
                const float top = *std::max_element(scores.begin() + offset, scores.end());
                EXPECT_EQ(out.sum_and_max[1], top) << label;
                double exact_sum = 0.0;
                for (int64_t i = offset; i < n + offset; ++i) {
                    const size_t u = static_cast<size_t>(i);
                    const double v = in[u];
                    EXPECT_NEAR(out.gelu[u], testing::gelu_reference(v), 1e-6 + 1e-6 * std::abs(v))
                        << label << ", value " << i;
                    // Below about -87 the gate's exponential stays at the
                    // smallest normal number instead of going subnormal.
                    const double gated = v * testing::sigmoid_reference(gates[u]);
                    const double floor = gates[u] > -80.0f ? 1e-38 : 2e-38 * std::abs(v);
                    EXPECT_NEAR(out.gated[u], gated, 3e-7 * std::abs(gated) + floor)
                        << label << ", value " << i;
                    const double e = std::exp(static_cast<double>(scores[u] - top));
                    EXPECT_NEAR(out.exps[u], e, 2.5e-7 * e + 2e-38) << label << ", value " << i;
                    exact_sum += e;
                }
                EXPECT_NEAR(out.sum_and_max[0], exact_sum, 1e-6 * exact_sum) << label;
                const norm_inputs norm(n, seed);
                for (int64_t i = 0; i < n; ++i) {
                    const size_t u = static_cast<size_t>(i + offset), c = static_cast<size_t>(i);
                    const double a =
                        (static_cast<double>(in[u]) - norm_mean) / norm_deviation * norm.weight[c] +
                        norm.bias[c];
                    EXPECT_NEAR(out.normalized[u], a, 1e-6 * (1 + std::abs(a))) << label;
                    EXPECT_NEAR(out.normalized_gelu[u], testing::gelu_reference(a),
                                2e-6 * (1 + std::abs(a)))
                        << label;
                    const double g = (static_cast<double>(gates[u]) - norm_mean) / norm_deviation *
                                         norm.weight[c + static_cast<size_t>(n)] +
                                     norm.bias[c + static_cast<size_t>(n)];
                    const double added =
                        norm.residual[c] + a * testing::sigmoid_reference(g) * norm.scale[c];
                    EXPECT_NEAR(out.gate_added[c], added, 1e-5 * (1 + std::abs(added))) << label;
                }
                // The sum is taken in eight running lanes in memory order on
                // every set (whole eights), then the rest in order: the same
                // additions wherever the run is split into vectors.
                float lanes[8] = {};
                int64_t i = 0;
                for (; i + 8 <= n; i += 8) {
                    for (int j = 0; j < 8; ++j) {
                        lanes[j] += out.exps[static_cast<size_t>(offset + i + j)];
                    }
                }
                float rest = 0.0f;
                for (; i < n; ++i) {
                    rest += out.exps[static_cast<size_t>(offset + i)];
                }
                EXPECT_EQ(out.sum_and_max[0], (((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
                                               ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]))) +
                                                  rest)
                    << label;
                // Nothing outside the run is written.
                for (int64_t i = 0; i < offset; ++i) {
                    EXPECT_EQ(out.gelu[static_cast<size_t>(i)], 0.0f) << label;
                    EXPECT_EQ(out.exps[static_cast<size_t>(i)], scores[static_cast<size_t>(i)])
                        << label;
                }
            }
        }
    }
}

// A chunk gives the same bits whichever set runs it: every value and every
// sum agrees exactly between the sets, tails included.
TEST(ActivationKernels, TheSetsGiveTheSameBits) {
    const std::vector<named_set> sets = sets_here();
    if (sets.size() < 2) {
        GTEST_SKIP() << "this processor runs one kernel set";
    }
    for (const int64_t n : lengths) {
        for (const int64_t offset : {0, 1}) {
            const unsigned seed = static_cast<unsigned>(n * 2 + offset);
            const kernel_outputs a = run_all(*sets[0].kernels, n, offset, seed);
            const kernel_outputs b = run_all(*sets[1].kernels, n, offset, seed);
            const std::string label = std::to_string(n) + " values from " + std::to_string(offset);
            EXPECT_EQ(a.gelu, b.gelu) << label;
            EXPECT_EQ(a.gated, b.gated) << label;
            EXPECT_EQ(a.exps, b.exps) << label;
            EXPECT_EQ(a.sum_and_max, b.sum_and_max) << label;
            EXPECT_EQ(a.normalized, b.normalized) << label;
            EXPECT_EQ(a.normalized_gelu, b.normalized_gelu) << label;
            EXPECT_EQ(a.gate_added, b.gate_added) << label;
            EXPECT_EQ(a.softmax, b.softmax) << label;
        }
    }
}

// A value's result does not depend on where it sits in its run (vector lane
// or padded tail), so splitting a pass among threads changes no bit.
TEST(ActivationKernels, AValuesResultDoesNotDependOnItsPlace) {
    for (const named_set& set : sets_here()) {
        const kernel_outputs whole = run_all(*set.kernels, 1003, 0, 5);
        std::vector<float> in(1003), gates(1003);
        testing::fill_random(in.data(), 1003, 5, 3.0f);
        testing::fill_random(gates.data(), 1003, 6, 30.0f);
        for (const int64_t start : {1, 5, 13, 990}) {
            const int64_t n = 1003 - start;
            std::vector<float> gelu(static_cast<size_t>(n)), gated(static_cast<size_t>(n));
            set.kernels->gelu(in.data() + start, gelu.data(), n);
            set.kernels->gate_by_sigmoid(in.data() + start, gates.data() + start, gated.data(), n);
            EXPECT_TRUE(std::equal(gelu.begin(), gelu.end(), whole.gelu.begin() + start))
                << set.name << " from " << start;
            EXPECT_TRUE(std::equal(gated.begin(), gated.end(), whole.gated.begin() + start))
                << set.name << " from " << start;
        }
    }
}

// The fused norm steps give the bits of their steps taken one after another:
// the affine step as ((v - mean) / deviation) fused-multiplied by the weight
// and added to the bias, then the set's GELU, or the set's gate and then the
// residual plus the gated value times the scale in one fused multiply-add.
TEST(ActivationKernels, FusedNormStepsGiveTheBitsOfTheirSeparateSteps) {
    for (const named_set& set : sets_here()) {
        for (const int64_t n : lengths) {
            const unsigned seed = static_cast<unsigned>(n * 2);
            const kernel_outputs out = run_all(*set.kernels, n, 0, seed);
            std::vector<float> in(static_cast<size_t>(n)), gates(in.size());
            testing::fill_random(in.data(), n, seed, 3.0f);
            testing::fill_random(gates.data(), n, seed + 1, 30.0f);
            const norm_inputs norm(n, seed);
            std::vector<float> values(in.size()), gate_values(in.size());
            for (size_t i = 0; i < in.size(); ++i) {
                values[i] =
                    std::fma((in[i] - norm_mean) / norm_deviation, norm.weight[i], norm.bias[i]);
                gate_values[i] = std::fma((gates[i] - norm_mean) / norm_deviation,
                                          norm.weight[i + in.size()], norm.bias[i + in.size()]);
            }
            const std::string label = std::string(set.name) + ", " + std::to_string(n);
            EXPECT_EQ(out.normalized, values) << label;
            std::vector<float> then_gelu(in.size()), gated(in.size());
            set.kernels->gelu(values.data(), then_gelu.data(), n);
            EXPECT_EQ(out.normalized_gelu, then_gelu) << label;
            set.kernels->gate_by_sigmoid(values.data(), gate_values.data(), gated.data(), n);
            for (size_t i = 0; i < in.size(); ++i) {
                EXPECT_EQ(out.gate_added[i], std::fma(gated[i], norm.scale[i], norm.residual[i]))
                    << label << ", value " << i;
            }
        }
    }
}

// The softmax of several columns side by side gives every column the bits of
// the column's maximum and exponentials taken alone, whatever the number of
// columns (groups of the kernel's width and the ones left over), the column
// length (tails included) and the stride; and nothing between the columns is
// written.
TEST(ActivationKernels, SoftmaxColumnsGiveEachColumnItsBitsAlone) {
    for (const named_set& set : sets_here()) {
        for (const int64_t rows :
             {int64_t{1}, int64_t{7}, int64_t{16}, int64_t{23}, int64_t{1003}, int64_t{2688}}) {
            for (const int64_t columns : {int64_t{1}, int64_t{3}, int64_t{4}, int64_t{9}}) {
                const int64_t stride = rows + 5;
                const std::string label = std::string(set.name) + ", " + std::to_string(columns) +
                                          " columns of " + std::to_string(rows);
                std::vector<float> scores(static_cast<size_t>(stride * columns));
                testing::fill_random(scores.data(), stride * columns,
                                     static_cast<unsigned>(rows + columns), 6.0f);
                std::vector<float> together = scores, alone = scores;
                std::vector<float> inverse(static_cast<size_t>(columns), -1.0f);
                set.kernels->softmax_columns(together.data(), rows, stride, columns,
                                             inverse.data());
                for (int64_t j = 0; j < columns; ++j) {
                    float* column = alone.data() + j * stride;
                    const float top = set.kernels->max_value(column, rows);
                    const float sum = set.kernels->shifted_exp_sum(column, rows, top);
                    EXPECT_EQ(inverse[static_cast<size_t>(j)], 1.0f / sum) << label << ", " << j;
                }
                EXPECT_EQ(together, alone) << label;
                for (int64_t j = 0; j < columns; ++j) {
                    for (int64_t r = rows; r < stride; ++r) {
                        const size_t u = static_cast<size_t>(j * stride + r);
                        EXPECT_EQ(together[u], scores[u]) << label;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace separation
