#include "conv.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "fixtures.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

// Channel-first (C, rows, frames) tensors read with an explicit zero border.
float at(const tensor3d& x, int64_t c, int64_t r, int64_t t) {
    if (r < 0 || r >= x.dimension(1) || t < 0 || t >= x.dimension(2)) return 0.0f;
    return x(c, r, t);
}

TEST(Convolution, StridedEightTapMatchesTheDirectSum) {
    const int cin = 3, cout = 5, rows = 18, frames = 2;
    tensor3d x(cin, rows, frames), w(cout, cin, 8);
    tensor1d b(cout);
    testing::fill_random(x, 1);
    testing::fill_random(w, 2);
    testing::fill_random(b, 3);
    const int out_rows = 5;  // one more than rows / 4: the last window reaches past the end
    tensor3d y(cout, out_rows, frames);
    conv_k8_s4(w, b, x.data(), cin, rows, frames, y.data(), out_rows, activation::gelu);
    for (int o = 0; o < cout; ++o)
        for (int f = 0; f < out_rows; ++f)
            for (int t = 0; t < frames; ++t) {
                double a = b(o);
                for (int c = 0; c < cin; ++c)
                    for (int k = 0; k < 8; ++k) a += w(o, c, k) * at(x, c, 4 * f + k - 2, t);
                EXPECT_NEAR(y(o, f, t), testing::gelu_reference(a), 1e-5);
            }
}

TEST(Convolution, TransposedKeepsRowsTwoOnwardAndNeedsNoScatter) {
    // Few output channels run as one product over all four phases, many as
    // one product per phase; 4F rows and a length past the last full row.
    for (const auto& [cout, out_rows] : {std::pair{3, 12}, {3, 14}, {97, 12}, {97, 14}}) {
        const int cin = 4, rows = 3, frames = 2;
        tensor3d x(cin, rows, frames);
        tensor3d v(cin, cout, 8);  // (input channel, output channel, tap)
        tensor1d b(cout);
        testing::fill_random(x, 4);
        testing::fill_random(v, 5);
        testing::fill_random(b, 6);
        tensor3d y(cout, out_rows, frames);
        conv_tr_k8_s4(v.data(), cout, b, x.data(), cin, rows, frames, y.data(), out_rows,
                      activation::none);
        for (int o = 0; o < cout; ++o)
            for (int r = 0; r < out_rows; ++r)
                for (int t = 0; t < frames; ++t) {
                    double a = b(o);
                    const int d = r + 2;
                    for (int c = 0; c < cin; ++c)
                        for (int k = 0; k < rows; ++k)
                            for (int j = 0; j < 8; ++j)
                                if (4 * k + j == d) a += v(c, o, j) * x(c, k, t);
                    EXPECT_NEAR(y(o, r, t), a, 1e-5) << out_rows << " " << r;
                }
    }
}

TEST(Convolution, TimeConvolutionsKeepRowsApart) {
    const int cin = 4, cout = 3, rows = 2, steps = 5;
    tensor3d x(cin, rows, steps);
    testing::fill_random(x, 7);
    for (int dilation : {1, 2}) {
        tensor3d w(cout, cin, 3);
        tensor1d b(cout);
        testing::fill_random(w, 8 + dilation);
        testing::fill_random(b, 9);
        const int64_t out_steps = dilation == 2 ? steps + 2 : steps;
        tensor3d y(cout, rows, out_steps);
        conv1d(w, b, x.data(), rows, steps, dilation, y.data(), out_steps);
        for (int o = 0; o < cout; ++o)
            for (int n = 0; n < rows; ++n)
                for (int t = 0; t < out_steps; ++t) {
                    double a = t < steps ? b(o) : 0.0;
                    for (int c = 0; c < cin && t < steps; ++c)
                        for (int k = 0; k < 3; ++k)
                            a += w(o, c, k) * at(x, c, n, t + dilation * (k - 1));
                    EXPECT_NEAR(y(o, n, t), a, 1e-5) << "dilation " << dilation;
                }
    }
    tensor3d w1(cout, cin, 1);
    tensor1d b1(cout);
    testing::fill_random(w1, 12);
    testing::fill_random(b1, 13);
    tensor3d y1(cout, rows, steps);
    conv1d(w1, b1, x.data(), rows, steps, 1, y1.data(), steps);
    double a = b1(2);
    for (int c = 0; c < cin; ++c) a += w1(2, c, 0) * x(c, 1, 4);
    EXPECT_NEAR(y1(2, 1, 4), a, 1e-5);
}

TEST(Convolution, DilationTwoWithThreeStepsReadsTheDocumentedTaps) {
    tensor3d x(1, 1, 3), w(1, 1, 3);
    x.setValues({{{1.0f, 10.0f, 100.0f}}});
    w.setValues({{{1.0f, 2.0f, 3.0f}}});
    tensor1d b(1);
    b(0) = 0.5f;
    tensor3d y(1, 1, 5);
    conv1d(w, b, x.data(), 1, 3, 2, y.data(), 5);
    EXPECT_FLOAT_EQ(y(0, 0, 0), 0.5f + 2 * 1 + 3 * 100);
    EXPECT_FLOAT_EQ(y(0, 0, 1), 0.5f + 2 * 10);
    EXPECT_FLOAT_EQ(y(0, 0, 2), 0.5f + 1 * 1 + 2 * 100);
    EXPECT_EQ(y(0, 0, 3), 0.0f);
    EXPECT_EQ(y(0, 0, 4), 0.0f);
}

// Positions per task of a dense product: half blocks only where the thread
// that takes the most then has fewer positions to do than with whole ones.
TEST(Convolution, DenseProductsTakeHalfBlocksOnlyWhereTheTeamEndsSooner) {
    struct row {
        int helpers;
        int64_t positions, block;
    };
    const row rows[] = {
        {0, 1344, 96},  // no team: whole blocks
        {3, 1344, 48},  // 14 blocks on four threads: 4 x 96 for the slowest, 7 x 48 halves
        {3, 2688, 96},  // 28 blocks divide evenly: halves give the same 672
        {2, 1344, 96},  // three threads: 5 x 96 against 10 x 48, a tie keeps whole blocks
        {3, 100, 48},   // two blocks on four threads: 96 for the slowest, halves 48
    };
    for (const row r : rows) {
        kernel_team team(r.helpers);
        const kernel_team_scope scope(&team);
        EXPECT_EQ(task_block_positions(r.positions), r.block)
            << r.helpers << " helpers, " << r.positions << " positions";
    }
    // A task that splits again runs alone, with whole blocks.
    kernel_team team(3);
    const kernel_team_scope scope(&team);
    int64_t inside = 0;
    for_each_task(2, [&](int64_t i) {
        if (i == 0) {
            inside = task_block_positions(1344);
        }
    });
    EXPECT_EQ(inside, 96);
}

}  // namespace
}  // namespace separation
