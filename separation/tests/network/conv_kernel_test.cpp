#include "conv_kernel.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "conv.hpp"
#include "fixtures.hpp"

namespace separation {
namespace {

// A one-dimensional convolution over `positions` steps of a (cin, length)
// channel-contiguous signal: tap k of position p reads step p + k - taps / 2,
// zeros outside. Small enough to check every output against a double sum.
struct case_shape {
    int64_t rows, cin;
    int taps;
    int64_t positions;
    conv_finish finish;
};

void PrintTo(const case_shape& s, std::ostream* os) {
    *os << s.rows << " rows, " << s.cin << " channels x " << s.taps << " taps, " << s.positions
        << " positions, finish " << static_cast<int>(s.finish);
}

double sigmoid_reference(double v) {
    return 1.0 / (1.0 + std::exp(-v));
}

class ConvKernel : public ::testing::TestWithParam<case_shape> {};

TEST_P(ConvKernel, EveryOutputIsTheBiasPlusTheTapsProducts) {
    const case_shape s = GetParam();
    const int64_t depth = s.cin * s.taps;
    std::vector<float> x(static_cast<size_t>(s.cin * s.positions));
    testing::fill_random(x.data(), static_cast<int64_t>(x.size()), 21);
    matrix w(s.rows, depth);
    testing::fill_random(w.data(), w.size(), 22, 0.3f);
    std::vector<float> bias(static_cast<size_t>(s.rows));
    testing::fill_random(bias.data(), s.rows, 23);
    const int64_t out_rows = s.finish == conv_finish::glu ? s.rows / 2 : s.rows;
    std::vector<float> y(static_cast<size_t>(out_rows * s.positions), -7.0f);

    auto source = [&](int64_t p, int k) -> const float* {
        const int64_t step = p + k - s.taps / 2;
        return step >= 0 && step < s.positions ? x.data() + s.cin * step : nullptr;
    };
    patch_conv(
        w, bias.data(), s.cin, s.taps, s.positions, source,
        [&](int64_t p) { return y.data() + out_rows * p; }, s.finish);

    std::vector<double> sums(static_cast<size_t>(s.rows));
    for (int64_t p = 0; p < s.positions; ++p) {
        for (int64_t o = 0; o < s.rows; ++o) {
            double a = bias[static_cast<size_t>(o)];
            for (int k = 0; k < s.taps; ++k) {
                const float* in = source(p, k);
                for (int64_t c = 0; in != nullptr && c < s.cin; ++c) {
                    a += static_cast<double>(w(o, k * s.cin + c)) * in[c];
                }
            }
            sums[static_cast<size_t>(o)] = a;
        }
        for (int64_t o = 0; o < out_rows; ++o) {
            const double a = sums[static_cast<size_t>(o)];
            const double expected =
                s.finish == conv_finish::store ? a
                : s.finish == conv_finish::gelu
                    ? testing::gelu_reference(a)
                    : a * sigmoid_reference(sums[static_cast<size_t>(out_rows + o)]);
            const float got = y[static_cast<size_t>(out_rows * p + o)];
            ASSERT_NEAR(got, expected, 2e-5 * (1.0 + std::abs(expected)) * std::sqrt(depth))
                << "position " << p << ", row " << o;
        }
    }
}

// Each kernel set gives the same bits on every run, and the sets agree within
// float rounding: AVX-512 may add a product's terms in another order (the
// products of at most 24 rows take the depth across the lanes), so their
// last bits may differ.
TEST_P(ConvKernel, EachKernelSetRepeatsItsBitsAndTheSetsAgree) {
    const case_shape s = GetParam();
    const int64_t depth = s.cin * s.taps;
    std::vector<float> x(static_cast<size_t>(s.cin * s.positions));
    testing::fill_random(x.data(), static_cast<int64_t>(x.size()), 24);
    matrix w(s.rows, depth);
    testing::fill_random(w.data(), w.size(), 25, 0.3f);
    std::vector<float> bias(static_cast<size_t>(s.rows));
    testing::fill_random(bias.data(), s.rows, 26);
    const int64_t out_rows = s.finish == conv_finish::glu ? s.rows / 2 : s.rows;
    auto run = [&](kernel_set set) {
        std::vector<float> y(static_cast<size_t>(out_rows * s.positions), -7.0f);
        patch_conv(
            w, bias.data(), s.cin, s.taps, s.positions,
            [&](int64_t p, int k) -> const float* {
                const int64_t step = p + k - s.taps / 2;
                return step >= 0 && step < s.positions ? x.data() + s.cin * step : nullptr;
            },
            [&](int64_t p) { return y.data() + out_rows * p; }, s.finish, set);
        return y;
    };
    std::vector<std::vector<float>> results;
    for (const kernel_set set : {kernel_set::avx2, kernel_set::avx512}) {
        if (!kernels_supported(set)) {
            continue;
        }
        const std::vector<float> first = run(set);
        const std::vector<float> again = run(set);
        EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(float)), 0)
            << kernel_set_name(set);
        results.push_back(first);
    }
    if (results.size() < 2) {
        GTEST_SKIP() << "this processor lacks AVX-512";
    }
    for (size_t i = 0; i < results[0].size(); ++i) {
        const float a = results[0][i], b = results[1][i];
        ASSERT_NEAR(a, b, 4e-5 * (1.0 + std::abs(a)) * std::sqrt(depth)) << "output " << i;
    }
}

// Row counts around the eight- and sixteen-row groups (a lone last group, padding rows;
// the products of at most 24 rows whose taps hold whole sixteens of channels, in tiles of
// four rows and a last of two),
// depths with one and several blocks and a tap split into slices, position
// counts below one step, across a block, and not a multiple of the step.
INSTANTIATE_TEST_SUITE_P(Shapes, ConvKernel,
                         ::testing::Values(case_shape{1, 3, 1, 5, conv_finish::store},
                                           case_shape{6, 48, 3, 30, conv_finish::store},
                                           case_shape{8, 5, 2, 13, conv_finish::gelu},
                                           case_shape{12, 16, 8, 40, conv_finish::store},
                                           case_shape{16, 4, 8, 97, conv_finish::store},
                                           case_shape{24, 48, 9, 200, conv_finish::gelu},
                                           case_shape{40, 7, 3, 11, conv_finish::glu},
                                           case_shape{96, 48, 9, 100, conv_finish::glu},
                                           case_shape{32, 600, 1, 25, conv_finish::store},
                                           case_shape{16, 1100, 2, 14, conv_finish::glu},
                                           case_shape{72, 20, 3, 50, conv_finish::store},
                                           case_shape{130, 33, 2, 30, conv_finish::gelu},
                                           case_shape{14, 32, 3, 26, conv_finish::glu},
                                           case_shape{2, 16, 1, 7, conv_finish::store}));

// Packing a column-major block of a larger matrix copies each group's rows
// as runs: the packed values, their padding and the bias are those packed
// one value at a time, on each kernel set.
TEST(ConvKernelPacking, ColumnRunsPackTheValuesPackedOneByOne) {
    matrix whole(50, 30);
    testing::fill_random(whole.data(), whole.size(), 41);
    const Eigen::Ref<const matrix> block = whole.block(3, 5, 37, 20);
    std::vector<float> bias(37);
    testing::fill_random(bias.data(), 37, 42);
    for (const kernel_set set : {kernel_set::avx2, kernel_set::avx512}) {
        if (!kernels_supported(set)) {
            continue;
        }
        const packed_conv runs = pack_conv(block, bias.data(), set);
        const packed_conv values = pack_conv_values(
            37, 20, bias.data(), [&](int64_t r, int64_t d) { return block(r, d); }, set);
        const int64_t groups = (37 + runs.group_rows - 1) / runs.group_rows;
        const size_t packed_bytes = static_cast<size_t>(groups * runs.group_rows * 20) * 4;
        EXPECT_EQ(std::memcmp(runs.values.data(), values.values.data(), packed_bytes), 0)
            << kernel_set_name(set);
        EXPECT_EQ(std::memcmp(runs.bias.data(), values.bias.data(),
                              static_cast<size_t>(groups * runs.group_rows) * 4),
                  0)
            << kernel_set_name(set);
        // Row 36 at depth 19 is the last value; the rows after it are zeros.
        const float* last_group = runs.values.data() + (groups - 1) * 20 * runs.group_rows;
        EXPECT_EQ(last_group[19 * runs.group_rows + (36 % runs.group_rows)], block(36, 19));
        EXPECT_EQ(last_group[19 * runs.group_rows + runs.group_rows - 1], 0.0f);
    }
}

// A convolution tensor's weights, packed from its column-major runs, are
// those packed one value at a time (depth index tap * cin + channel, the tap
// a * width + b of a 2-D kernel), with the few-row layout of AVX-512 too.
TEST(ConvKernelPacking, TensorTapsPackTheValuesPackedOneByOne) {
    for (const int64_t cout : {int64_t{12}, int64_t{37}}) {
        const int64_t cin = 16;
        tensor3d taps(cout, cin, 3);
        tensor4d grid(cout, cin, 2, 3);
        testing::fill_random(taps.data(), taps.size(), 43);
        testing::fill_random(grid.data(), grid.size(), 44);
        std::vector<float> bias(static_cast<size_t>(cout));
        testing::fill_random(bias.data(), cout, 45);
        const auto same = [&](const packed_conv& a, const packed_conv& b) {
            const size_t floats =
                static_cast<size_t>(a.group_values() + (a.dot_layout ? a.rows * a.depth : 0));
            ASSERT_EQ(a.dot_layout, b.dot_layout);
            EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), floats * 4), 0) << cout;
            EXPECT_EQ(std::memcmp(a.bias.data(), b.bias.data(), static_cast<size_t>(a.rows) * 4),
                      0);
        };
        same(pack_conv_taps(taps, bias.data()),
             pack_conv_values(cout, 3 * cin, bias.data(),
                              [&](int64_t o, int64_t d) { return taps(o, d % cin, d / cin); }));
        same(pack_conv_taps(grid, bias.data()),
             pack_conv_values(cout, 6 * cin, bias.data(), [&](int64_t o, int64_t d) {
                 const int64_t tap = d / cin;
                 return grid(o, d % cin, tap / 3, tap % 3);
             }));
    }
}

// A position's outputs do not depend on the block it was computed in: the
// same positions computed from a different start give the same bits, on each
// kernel set and for the products of few rows as for the others.
TEST(ConvKernelBits, PositionsGiveTheSameBitsInAnyBlock) {
    struct shape {
        int64_t rows, cin;
        int taps;
    };
    for (const shape sh :
         {shape{40, 700, 3}, shape{6, 48, 3}, shape{12, 96, 3}, shape{24, 192, 3}}) {
        const int64_t rows = sh.rows, cin = sh.cin, taps = sh.taps, positions = 150;
        std::vector<float> x(static_cast<size_t>(cin * (positions + taps)));
        testing::fill_random(x.data(), static_cast<int64_t>(x.size()), 31);
        matrix w(rows, cin * taps);
        testing::fill_random(w.data(), w.size(), 32, 0.1f);
        std::vector<float> bias(static_cast<size_t>(rows), 0.25f);
        for (const kernel_set set : {kernel_set::avx2, kernel_set::avx512}) {
            if (!kernels_supported(set)) {
                continue;
            }
            auto run = [&](int64_t first, int64_t count) {
                std::vector<float> y(static_cast<size_t>(rows * count));
                patch_conv(
                    w, bias.data(), cin, static_cast<int>(taps), count,
                    [&](int64_t p, int k) { return x.data() + cin * (first + p + k); },
                    [&](int64_t p) { return y.data() + rows * p; }, conv_finish::gelu, set);
                return y;
            };
            const std::vector<float> all = run(0, positions);
            for (const int64_t first : {37, 1, 4}) {
                const std::vector<float> later = run(first, positions - first);
                EXPECT_EQ(std::memcmp(later.data(), all.data() + rows * first,
                                      later.size() * sizeof(float)),
                          0)
                    << rows << " rows on " << kernel_set_name(set) << " from " << first;
            }
        }
    }
}

}  // namespace
}  // namespace separation
