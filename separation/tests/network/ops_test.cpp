/*
 * Checks the network's numeric kernels: layer and group norms, lane and pairwise sums, GELU, the
 * shifted exponential and GLU. Results are held against formulas written out in the tests, mostly
 * in double precision and within a tolerance, or against another path through the kernels. Where
 * two paths must agree to the bit, floats are compared for equality, which pins the order of
 * additions as well as the values. The team tests make the same call with and without a
 * kernel_team_scope, then read the team's helper count, so that they cannot pass with every run
 * done by one thread. Several kernels work in place, so inputs are copied or references computed
 * before the call.
 */
#include "ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "fixtures.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

tensor1d ones(int n, float value = 1.0f) {
    tensor1d t(n);
    t.setConstant(value);
    return t;
}

// The mean of 1 and 3 is 2, and the squared deviations add up to 2. Divided by 2 - 1 that is a
// variance of 2, so the results are -1 and 1 over 1.41421. Dividing by the count would give -1 and
// 1 instead.
TEST(Norms, LayerNormDividesTheVarianceByCountMinusOne) {
    tensor3d x(1, 1, 2);
    x(0, 0, 0) = 1.0f;
    x(0, 0, 1) = 3.0f;
    const tensor3d y = layer_norm(x, ones(2), ones(2, 0.0f), 0.0f);
    EXPECT_NEAR(y(0, 0, 0), -0.70710678f, 1e-6f);
    EXPECT_NEAR(y(0, 0, 1), 0.70710678f, 1e-6f);
}

TEST(Norms, LayerNormWeightsGoByPositionAlongTheLastAxis) {
    tensor3d x(2, 3, 5);
    testing::fill_random(x, 1);
    tensor1d w(5), b(5);
    testing::fill_random(w, 2);
    testing::fill_random(b, 3);
    const tensor3d y = layer_norm(x, w, b, 1e-5f);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            double m = 0, v = 0;
            for (int k = 0; k < 5; ++k) m += x(i, j, k) / 5.0;
            for (int k = 0; k < 5; ++k) v += (x(i, j, k) - m) * (x(i, j, k) - m) / 4.0;
            for (int k = 0; k < 5; ++k) {
                // The epsilon is added to the variance under the root, not to the standard
                // deviation. Weight and bias are picked by k, the place along the last axis, and
                // are the same for every (i, j).
                EXPECT_NEAR(y(i, j, k), (x(i, j, k) - m) / std::sqrt(v + 1e-5) * w(k) + b(k), 1e-5);
            }
        }
    }
}

TEST(Norms, GroupNormTreatsEveryItemOfAxisZeroApart) {
    tensor3d x(2, 4, 3);
    testing::fill_random(x, 4);
    tensor1d w(4), b(4);
    testing::fill_random(w, 5);
    testing::fill_random(b, 6);
    const tensor3d y = group_norm(x, w, b, 1, 1e-5f);
    for (int i = 0; i < 2; ++i) {
        double m = 0, v = 0;
        // One group spans all channels and steps of an item, 4 x 3 = 12 values, so the mean
        // divides by 12 and the variance by 11. Statistics mixed over both items would miss these
        // values. Weight and bias go by channel here.
        for (int c = 0; c < 4; ++c)
            for (int t = 0; t < 3; ++t) m += x(i, c, t) / 12.0;
        for (int c = 0; c < 4; ++c)
            for (int t = 0; t < 3; ++t) v += (x(i, c, t) - m) * (x(i, c, t) - m) / 11.0;
        for (int c = 0; c < 4; ++c)
            for (int t = 0; t < 3; ++t)
                EXPECT_NEAR(y(i, c, t), (x(i, c, t) - m) / std::sqrt(v + 1e-5) * w(c) + b(c), 1e-5);
    }
}

// Every deviation is exactly zero, and the epsilon keeps the division from being 0 / 0. The weight
// of 3 then multiplies zero, so the bias must come out exactly, hence equality and no tolerance.
TEST(Norms, ConstantGroupBecomesTheBias) {
    tensor3d x(1, 2, 3);
    x.setConstant(4.0f);
    tensor1d b(2);
    b(0) = 0.25f;
    b(1) = -1.5f;
    const tensor3d y = group_norm(x, ones(2, 3.0f), b, 1, 1e-5f);
    EXPECT_EQ(y(0, 0, 2), 0.25f);
    EXPECT_EQ(y(0, 1, 0), -1.5f);
}

TEST(Norms, RowGroupNormMatchesGroupNormOnTheChannelFirstLayout) {
    // Channel-first (C, rows, T) against the (rows, C, T) form with GELU after.
    const int C = 6, rows = 3, T = 7;
    tensor3d channel_first(C, rows, T), row_first(rows, C, T);
    testing::fill_random(channel_first, 7);
    for (int c = 0; c < C; ++c)
        for (int n = 0; n < rows; ++n)
            for (int t = 0; t < T; ++t) row_first(n, c, t) = channel_first(c, n, t);
    tensor1d w(C), b(C);
    testing::fill_random(w, 8);
    testing::fill_random(b, 9);
    // The reference comes from the reordered copy, because row_group_norm overwrites
    // channel_first. The last argument, true, applies GELU in the same call, so the reference gets
    // its GELU in the comparison below.
    const tensor3d expected = group_norm(row_first, w, b, 1, 1e-5f);
    row_group_norm(channel_first.data(), C, rows, T, w.data(), b.data(), 1e-5f, true);
    for (int c = 0; c < C; ++c)
        for (int n = 0; n < rows; ++n)
            for (int t = 0; t < T; ++t)
                EXPECT_NEAR(channel_first(c, n, t), testing::gelu_reference(expected(n, c, t)),
                            2e-6);
}

// Columns summed side by side give each column the bits of its sum alone,
// and of its squared deviations alone, whatever the number of columns (whole
// groups and a rest) and the length (whole eights and a tail).
TEST(Norms, ColumnsSummedTogetherGiveTheBitsOfEachAlone) {
    // The counts cover less than one eight (1, 6), whole eights (8, 48, 96, 768) and eights with a
    // tail (13 = 8 + 5, 101 = 96 + 5).
    for (const int64_t count : {1, 6, 8, 13, 48, 96, 101, 768}) {
        for (const int64_t columns : {1, 3, 4, 5, 9}) {
            // Three further random values lie between one column's end and the next one's start. A
            // kernel that read on to the stride, or stepped by the count, would pick up wrong
            // values.
            const int64_t stride = count + 3;
            std::vector<float> values(static_cast<size_t>(stride * columns));
            testing::fill_random(values.data(), stride * columns,
                                 static_cast<unsigned>(count * 16 + columns), 2.0f);
            std::vector<float> sums(static_cast<size_t>(columns));
            lane_sums(values.data(), stride, columns, count, sums.data());
            // The squared deviations from a mean, whole eights or not.
            const float mean = 0.3f;
            std::vector<float> deviations(static_cast<size_t>(columns));
            lane_squared_deviations(values.data(), stride, columns, count, mean, deviations.data());
            for (int64_t k = 0; k < columns; ++k) {
                const float* column = values.data() + stride * k;
                // Float addition is not associative, so equal bits require the grouped kernel to
                // add each column's values in the same order as the single-column one.
                EXPECT_EQ(sums[static_cast<size_t>(k)], lane_sum(column, count))
                    << count << " values, column " << k << " of " << columns;
                EXPECT_EQ(deviations[static_cast<size_t>(k)],
                          lane_squared_deviation(column, count, mean))
                    << count << " values, column " << k << " of " << columns;
            }
        }
    }
}

TEST(Norms, SumsStayAccurateOverMillionsOfValues) {
    std::vector<float> values(3000000, 0.1f);
    // A running single-precision sum is off by thousands here.
    EXPECT_NEAR(pairwise_sum(values.data(), static_cast<int64_t>(values.size())), 300000.0f, 1.0f);
    // The mean passed in is the very float stored in every element, so each deviation is zero and
    // no rounding of a computed mean enters the result.
    EXPECT_NEAR(sample_variance(values.data(), static_cast<int64_t>(values.size()), 0.1f), 0.0f,
                1e-9f);
}

// The pairwise tree written out plainly: halves rounded up to 512 values,
// leaves summed in eight lanes.
float tree_sum(const float* values, int64_t count,
               const std::function<float(const float*, int64_t)>& leaf) {
    if (count <= 512) {
        return leaf(values, count);
    }
    // The left part is a multiple of 512, so only the rightmost leaf can be short. For 513 values,
    // (256 + 511) / 512 * 512 is 512, which leaves 1 on the right. For any count above 512 both
    // parts are non-empty, so the recursion ends.
    const int64_t half = (count / 2 + 511) / 512 * 512;
    return tree_sum(values, half, leaf) + tree_sum(values + half, count - half, leaf);
}

TEST(Norms, SumsOnATeamGiveTheBitsOfTheTreeInOnePass) {
    kernel_team team(3, kernel_team::caller_share::waits);
    for (const int64_t count : {int64_t{1}, int64_t{513}, int64_t{131072}, int64_t{131073},
                                int64_t{1000003}, int64_t{3000000}}) {
        std::vector<float> values(static_cast<size_t>(count));
        testing::fill_random(values.data(), count, 31, 10.0f);
        const float mean = 0.25f;
        const float sum = tree_sum(values.data(), count, lane_sum);
        const float deviation = tree_sum(values.data(), count, [mean](const float* v, int64_t n) {
            return lane_squared_deviation(v, n, mean);
        });
        EXPECT_EQ(pairwise_sum(values.data(), count), sum) << count;
        EXPECT_EQ(pairwise_squared_deviation(values.data(), count, mean), deviation) << count;
        // The same two expectations are repeated with the team in scope: splitting the work must
        // keep the tree's shape, since other partial sums would round differently. The scope ends
        // with each iteration, so the next count starts without the team again.
        const kernel_team_scope scope(&team);
        EXPECT_EQ(pairwise_sum(values.data(), count), sum) << count;
        EXPECT_EQ(pairwise_squared_deviation(values.data(), count, mean), deviation) << count;
    }
    // Without this check the equalities above would also hold if the helpers had never been given
    // any work.
    EXPECT_GT(team.helper_tasks(), 0);
}

// A lone row (its columns one after another) is normalised 16 columns at a
// time; two rows side by side are normalised a column at a time. The same
// row gives the same bits either way, tails of fewer columns included.
TEST(Norms, RowGroupNormOfALoneRowGivesTheBitsOfOneColumnAtATime) {
    for (const int channels : {6, 12, 24, 48}) {
        // Against blocks of 16 these are a tail alone (5), one whole block (16), two blocks and a
        // tail of 5 (37), and 21 whole blocks (336).
        for (const int steps : {5, 16, 37, 336}) {
            tensor3d lone(channels, 1, steps), pair(channels, 2, steps);
            testing::fill_random(lone, 51, 3.0f);
            // Both rows of the pair hold the lone row's values. As each row is normalised by its
            // own statistics, row 0 of the pair must equal the lone result.
            for (int c = 0; c < channels; ++c)
                for (int t = 0; t < steps; ++t) pair(c, 0, t) = pair(c, 1, t) = lone(c, 0, t);
            tensor1d w(channels), b(channels);
            testing::fill_random(w, 52);
            testing::fill_random(b, 53);
            for (const bool then_gelu : {false, true}) {
                // The kernel works in place, so each GELU setting starts from fresh copies.
                tensor3d one = lone, two = pair;
                row_group_norm(one.data(), channels, 1, steps, w.data(), b.data(), 1e-5f,
                               then_gelu);
                row_group_norm(two.data(), channels, 2, steps, w.data(), b.data(), 1e-5f,
                               then_gelu);
                for (int c = 0; c < channels; ++c)
                    for (int t = 0; t < steps; ++t)
                        ASSERT_EQ(one(c, 0, t), two(c, 0, t))
                            << channels << " channels, " << steps << " steps, gelu " << then_gelu
                            << ", at " << c << ", " << t;
            }
        }
    }
}

TEST(Norms, RowGroupNormOnATeamGivesTheBitsOfOneThread) {
    // One long row and a few (steps split among the team), many rows (rows
    // split), each against the plain group norm.
    struct shape {
        int channels, rows, steps;
    };
    kernel_team team(3, kernel_team::caller_share::waits);
    for (const shape s :
         {shape{8, 1, 5000}, shape{6, 1, 4101}, shape{6, 3, 4099}, shape{4, 9, 300}}) {
        tensor3d alone(s.channels, s.rows, s.steps);
        testing::fill_random(alone, 41, 3.0f);
        tensor3d row_first(s.rows, s.channels, s.steps);
        for (int c = 0; c < s.channels; ++c)
            for (int n = 0; n < s.rows; ++n)
                for (int t = 0; t < s.steps; ++t) row_first(n, c, t) = alone(c, n, t);
        // Copied before the first call overwrites alone, so that both runs start from the same
        // input.
        tensor3d teamed = alone;
        tensor1d w(s.channels), b(s.channels);
        testing::fill_random(w, 42);
        testing::fill_random(b, 43);
        row_group_norm(alone.data(), s.channels, s.rows, s.steps, w.data(), b.data(), 1e-5f, true);
        {
            const kernel_team_scope scope(&team);
            row_group_norm(teamed.data(), s.channels, s.rows, s.steps, w.data(), b.data(), 1e-5f,
                           true);
        }
        // The comparison is element by element, and all() reduces it to a tensor of rank 0, read
        // by calling it. This is exact equality, while the check against group_norm below allows
        // rounding.
        const Eigen::Tensor<bool, 0> same = (teamed == alone).all();
        EXPECT_TRUE(same()) << s.channels << " x " << s.rows << " x " << s.steps;
        const tensor3d expected = group_norm(row_first, w, b, 1, 1e-5f);
        for (int c = 0; c < s.channels; ++c)
            for (int n = 0; n < s.rows; ++n)
                for (int t = 0; t < s.steps; ++t)
                    ASSERT_NEAR(alone(c, n, t), testing::gelu_reference(expected(n, c, t)), 1e-5)
                        << c << ", " << n << ", " << t;
    }
    EXPECT_GT(team.helper_tasks(), 0);
}

TEST(Activations, GeluIsTheErrorFunctionForm) {
    matrix x(1, 4);
    x << 1.0f, -1.0f, 0.0f, -10.0f;
    const matrix y = gelu(x);
    // GELU(x) is x times the normal distribution function at x, 0.8413447 for 1 and -0.1586553 for
    // -1. The tanh approximation gives about 0.84119 for 1, far outside this tolerance.
    EXPECT_NEAR(y(0, 0), 0.8413447f, 2e-7f);
    EXPECT_NEAR(y(0, 1), -0.1586553f, 2e-7f);
    EXPECT_EQ(y(0, 2), 0.0f);
    EXPECT_NEAR(y(0, 3), 0.0f, 1e-20f);
    // An input without rows is accepted and keeps its column count.
    EXPECT_EQ(gelu(matrix(0, 3)).cols(), 3);
    std::vector<float> wide(1000);
    testing::fill_random(wide.data(), 1000, 10, 3.0f);
    std::vector<float> out(1000);
    gelu_values(wide.data(), out.data(), 1000);
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_NEAR(out[i], testing::gelu_reference(wide[i]), 1e-6 + 1e-6 * std::abs(wide[i]));
    }
}

TEST(Activations, ShiftedExpIsCloseToTheExactExponentialAndGivesOneAtTheTop) {
    // Scores from the top down to far below the single-precision range, in a
    // count that leaves a tail shorter than one vector.
    std::vector<float> scores(1003);
    for (size_t i = 0; i < scores.size(); ++i) {
        scores[i] = 4.8f - 0.0856f * static_cast<float>(i);
    }
    const float shift = 4.8f;
    // shifted_exp_sum replaces the values it is given, so it runs on a copy and scores stays
    // available for the exact exponentials.
    std::vector<float> out = scores;
    const float sum = shifted_exp_sum(out.data(), static_cast<int64_t>(out.size()), shift);
    EXPECT_EQ(out[0], 1.0f);
    double exact_sum = 0.0;
    for (size_t i = 0; i < scores.size(); ++i) {
        const float argument = scores[i] - shift;
        const double exact = std::exp(static_cast<double>(argument));
        exact_sum += exact;
        if (argument > -87.0f) {
            EXPECT_NEAR(out[i], exact, 2.5e-7 * exact) << "score " << i;
        } else {
            EXPECT_GE(out[i], 0.0f) << "score " << i;
            EXPECT_LT(out[i], 2e-38f) << "score " << i;
        }
    }
    // The sum counts every value once, the tail's included.
    EXPECT_NEAR(sum, exact_sum, 1e-6 * exact_sum);
    std::vector<float> short_run(scores.begin(), scores.begin() + 5);
    const float short_sum = shifted_exp_sum(short_run.data(), 5, shift);
    EXPECT_FLOAT_EQ(short_sum, ((out[0] + out[1]) + out[2] + out[3]) + out[4]);
    // A value's result does not depend on its place (vector lanes or tail).
    std::vector<float> shifted(scores.begin() + 5, scores.end());
    shifted_exp_sum(shifted.data(), static_cast<int64_t>(shifted.size()), shift);
    for (size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_EQ(shifted[i], out[i + 5]) << "score " << i + 5;
    }
}

TEST(Activations, GluGatesTheFirstHalfByTheSecondAlongEachAxis) {
    tensor3d x(4, 6, 2);
    testing::fill_random(x, 11);
    const tensor3d a = glu(x, 0);
    ASSERT_EQ(a.dimension(0), 2);
    // The gate lies half the axis further on: index 1 of 4 pairs with 1 + 2 = 3 here, 2 of 6 with
    // 5 along axis 1, and 0 of 2 with 1 along axis 2.
    EXPECT_NEAR(a(1, 5, 1), x(1, 5, 1) * testing::sigmoid_reference(x(3, 5, 1)), 1e-6);
    const tensor3d b = glu(x, 1);
    ASSERT_EQ(b.dimension(1), 3);
    EXPECT_NEAR(b(3, 2, 0), x(3, 2, 0) * testing::sigmoid_reference(x(3, 5, 0)), 1e-6);
    const tensor3d c = glu(x, 2);
    ASSERT_EQ(c.dimension(2), 1);
    EXPECT_NEAR(c(2, 4, 0), x(2, 4, 0) * testing::sigmoid_reference(x(2, 4, 1)), 1e-6);
}

TEST(Activations, GluGateIsTheSigmoidToRoundingOverTheWholeRange) {
    // Gates from far below to far above where the sigmoid saturates, in a
    // count whose tail is shorter than one vector.
    const int n = 1001;
    tensor3d x(1, 2 * n, 1);
    for (int i = 0; i < n; ++i) {
        // With ones in the first half the output is the gate's sigmoid itself. The gates run from
        // -100 to 100 in steps of 0.2.
        x(0, i, 0) = 1.0f;
        x(0, n + i, 0) = -100.0f + 0.2f * static_cast<float>(i);
    }
    const tensor3d y = glu(x, 1);
    for (int i = 0; i < n; ++i) {
        const double g = x(0, n + i, 0);
        const double exact = testing::sigmoid_reference(g);
        // Above -80 the bound is relative, so even tiny gates must be right to rounding. Further
        // down the sigmoid sinks below the smallest normal float, about 1.2e-38, where only an
        // absolute bound is asked for.
        if (g > -80.0) {
            EXPECT_NEAR(y(0, i, 0), exact, 3e-7 * exact) << "gate " << g;
        } else {
            EXPECT_NEAR(y(0, i, 0), exact, 2e-38) << "gate " << g;
        }
    }
}

TEST(Activations, GluOnAnOddExtentRaisesInsteadOfEndingTheProcess) {
    tensor3d x(1, 5, 5);
    x.setZero();
    ::testing::internal::CaptureStderr();
    // Standard error is captured before the call because the message is expected there as well as
    // the exception, and it must be the only output.
    EXPECT_THROW(glu(x, 1), network_error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Dimension size must be evenly divisible by 2\n");
}

}  // namespace
}  // namespace separation
