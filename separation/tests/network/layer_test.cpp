/*
 * Checks the encoder and decoder layers and their residual branch in two ways. One group of tests
 * compares the fast float kernels, within 2e-5, with plain double-precision loops written from the
 * layers' definitions. The other demands exactly equal output from a layer and the same work done
 * as whole passes, or from a thread team and one thread. The fixture owns the weights, seeded fill
 * helpers write them, and the kernel and its reference then read the same set. Tensors keep the
 * first index fastest, so results are compared as flat arrays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "conv.hpp"
#include "fixtures.hpp"
#include "layers.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

// Double-precision tensor of extents (d0, d1, d2), first index fastest.
struct dtensor {
    // Storage starts at zero, and reference_dconv relies on it: steps its convolution loop does
    // not reach stay 0.0 and still enter the normalisation.
    dtensor(int64_t a, int64_t b, int64_t c) : d{a, b, c}, v(static_cast<size_t>(a * b * c), 0.0) {}
    double& operator()(int64_t i, int64_t j, int64_t k) {
        // In a (48, 4, 3) tensor, element (5, 2, 1) lies at 5 + 48 * (2 + 4 * 1) = 293. Nothing is
        // range-checked here.
        return v[static_cast<size_t>(i + d[0] * (j + d[1] * k))];
    }
    double get(int64_t i, int64_t j, int64_t k) const {
        // Zero outside the second and third extents is the padding of every reference convolution,
        // so their loops need no edge cases. The first index is not checked; callers must keep it
        // in range.
        if (j < 0 || j >= d[1] || k < 0 || k >= d[2]) return 0.0;
        return v[static_cast<size_t>(i + d[0] * (j + d[1] * k))];
    }
    int64_t d[3];
    std::vector<double> v;
};

template <class Tensor>
dtensor from(const Tensor& t) {
    dtensor r(t.dimension(0), t.dimension(1), t.dimension(2));
    // A flat copy, correct only for source tensors that also store the first index fastest.
    for (int64_t i = 0; i < t.size(); ++i) r.v[static_cast<size_t>(i)] = t.data()[i];
    return r;
}

// Per-row normalisation over (channel, step), weights by channel.
void norm_rows(dtensor& x, const tensor1d& w, const tensor1d& b, bool gelu) {
    // Each row gets its own mean and variance over all its channels and steps together: 48
    // channels and 6 steps give 288 values. No row depends on another, so a layer can finish them
    // one at a time.
    for (int64_t n = 0; n < x.d[1]; ++n) {
        double m = 0, v = 0;
        const double count = static_cast<double>(x.d[0] * x.d[2]);
        for (int64_t c = 0; c < x.d[0]; ++c)
            for (int64_t t = 0; t < x.d[2]; ++t) m += x(c, n, t) / count;
        // Dividing by count - 1 means a row needs at least two values.
        for (int64_t c = 0; c < x.d[0]; ++c)
            for (int64_t t = 0; t < x.d[2]; ++t)
                v += (x(c, n, t) - m) * (x(c, n, t) - m) / (count - 1);
        for (int64_t c = 0; c < x.d[0]; ++c)
            for (int64_t t = 0; t < x.d[2]; ++t) {
                // The 1e-5 sits inside the root, so a constant row yields b(c) instead of a
                // division by zero. Overwriting x must wait until both statistics of the row are
                // complete.
                const double z = (x(c, n, t) - m) / std::sqrt(v + 1e-5) * w(c) + b(c);
                x(c, n, t) = gelu ? testing::gelu_reference(z) : z;
            }
    }
}

// The residual branch on a channel-first (C, rows, T) tensor, written from
// its definition: convolution, norm + GELU, 1x1, norm, gate, scale, add.
dtensor reference_dconv(const demucs_weights& m, const dtensor& input, int group, int level,
                        int64_t length) {
    dtensor y = input;
    const int64_t C = y.d[0], rows = y.d[1];
    for (int j = 0; j < 2; ++j) {
        // The second sub-layer spaces its three taps two steps apart and is the only one that may
        // change the step count, from T to `length`.
        const int dil = j == 0 ? 1 : 2;
        const int64_t T = y.d[2];
        const int64_t out_t = j == 0 ? T : length;
        const tensor3d& w0 = m.dconv_0_weight[group][level][j];
        const int64_t H = w0.dimension(0);
        dtensor h(H, rows, out_t);
        // Steps from T up to out_t get no convolution, not even the bias. With T = 6 and length =
        // 8, steps 6 and 7 stay zero but count in the mean and variance of norm_rows. With length
        // = 4 the loop ends at step 3, whose taps still read the real steps 1, 3 and 5.
        for (int64_t o = 0; o < H; ++o)
            for (int64_t n = 0; n < rows; ++n)
                for (int64_t t = 0; t < std::min(out_t, T); ++t) {
                    double a = m.dconv_0_bias[group][level][j](o);
                    for (int64_t c = 0; c < C; ++c)
                        for (int k = 0; k < 3; ++k)
                            a += w0(o, c, k) * y.get(c, n, t + dil * (k - 1));
                    h(o, n, t) = a;
                }
        norm_rows(h, m.dconv_1_weight[group][level][j], m.dconv_1_bias[group][level][j], true);
        dtensor wide(2 * C, rows, out_t);
        for (int64_t o = 0; o < 2 * C; ++o)
            for (int64_t n = 0; n < rows; ++n)
                for (int64_t t = 0; t < out_t; ++t) {
                    double a = m.dconv_3_bias[group][level][j](o);
                    for (int64_t c = 0; c < H; ++c)
                        a += m.dconv_3_weight[group][level][j](o, c, 0) * h(c, n, t);
                    wide(o, n, t) = a;
                }
        norm_rows(wide, m.dconv_4_weight[group][level][j], m.dconv_4_bias[group][level][j], false);
        dtensor next(C, rows, out_t);
        // Channel c is gated by channel c + C, which is why `wide` has 2 * C channels. The
        // sub-layer's input is read through get because `length` may exceed T; past the old end
        // the residual term is zero.
        for (int64_t c = 0; c < C; ++c)
            for (int64_t n = 0; n < rows; ++n)
                for (int64_t t = 0; t < out_t; ++t)
                    next(c, n, t) = wide(c, n, t) * testing::sigmoid_reference(wide(c + C, n, t)) *
                                        m.dconv_6_scale[group][level][j](c) +
                                    y.get(c, n, t);
        y = next;
    }
    return y;
}

// Each sub-layer takes nine consecutive seeds (two kernels, four biases, three multipliers), so
// one call uses seed to seed + 17.
void fill_dconv(demucs_weights& m, int group, int level, unsigned seed) {
    for (int j = 0; j < 2; ++j) {
        // The spread falls with the number of terms in each sum, three taps times the input
        // channels, to keep sums of similar size at every level: 48 channels give 1 / sqrt(144) =
        // 1/12.
        const float spread0 =
            1.0f /
            std::sqrt(3.0f * static_cast<float>(m.dconv_0_weight[group][level][j].dimension(1)));
        testing::fill_random(m.dconv_0_weight[group][level][j], seed++, spread0);
        testing::fill_random(m.dconv_3_weight[group][level][j], seed++, 0.4f);
        for (tensor1d* t : {&m.dconv_0_bias[group][level][j], &m.dconv_1_bias[group][level][j],
                            &m.dconv_3_bias[group][level][j], &m.dconv_4_bias[group][level][j]}) {
            testing::fill_random(*t, seed++, 0.1f);
        }
        for (tensor1d* t : {&m.dconv_1_weight[group][level][j], &m.dconv_4_weight[group][level][j],
                            &m.dconv_6_scale[group][level][j]}) {
            testing::fill_random(*t, seed++, 0.2f);
            *t = *t + 1.0f;
        }
    }
}

// Only the largest absolute difference is reported, so a broken kernel gives one failure and not
// thousands. The fatal shape checks leave this helper, not the calling test, and keep the flat
// loop from running over tensors of different extents.
template <class Tensor>
void expect_close(const Tensor& actual, const dtensor& expected, double tolerance) {
    ASSERT_EQ(actual.dimension(0), expected.d[0]);
    ASSERT_EQ(actual.dimension(1), expected.d[1]);
    ASSERT_EQ(actual.dimension(2), expected.d[2]);
    double worst = 0;
    for (int64_t i = 0; i < actual.size(); ++i) {
        worst = std::max(worst, std::abs(actual.data()[i] - expected.v[static_cast<size_t>(i)]));
    }
    EXPECT_LT(worst, tolerance);
}

// Random weights for an encoder layer's convolution and rewrite.
void fill_encoder(tensor3d& conv, tensor1d& conv_bias, tensor3d& rewrite, tensor1d& rewrite_bias,
                  unsigned seed, float conv_spread, float rewrite_spread) {
    // Four consecutive seeds are used, so callers that step by 4 per layer keep layers apart: 70
    // to 73 for layer 0, 74 to 77 for layer 1.
    testing::fill_random(conv, seed, conv_spread);
    testing::fill_random(conv_bias, seed + 1, 0.1f);
    testing::fill_random(rewrite, seed + 2, rewrite_spread);
    testing::fill_random(rewrite_bias, seed + 3, 0.1f);
}

class Layers : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so weights filled by one test cannot reach
    // another.
    std::unique_ptr<demucs_weights> m = std::make_unique<demucs_weights>();
};

TEST_F(Layers, ResidualBranchForEveryLengthTheSecondSubLayerMayKeep) {
    fill_dconv(*m, 1, 0, 40);
    // (rows, steps, length): a kept length runs row by row, here also over
    // more steps than one block of the product kernel's positions; a single
    // row (the time branch) over more than one block of widened columns.
    struct shape {
        int64_t rows, steps, length;
    };
    for (const shape s :
         {shape{3, 6, 6}, {3, 6, 4}, {3, 6, 7}, {3, 6, 8}, {2, 100, 100}, {1, 600, 602}}) {
        tensor3d y(48, s.rows, s.steps);
        testing::fill_random(y, 41);
        // The branch works in place, so the buffer must hold the larger of input and output: {3,
        // 6, 8} needs 48 * 3 * 8 = 1,152 floats although the input fills only 864.
        const int64_t room = 48 * s.rows * std::max(s.steps, s.length);
        std::vector<float> data(static_cast<size_t>(room));
        std::copy_n(y.data(), y.size(), data.data());
        // The three numbers before the length pick the weights. In these tests the reference's
        // group is twice the first plus the second (0, 1 is group 1 and 1, 0 is group 2), and the
        // third is the level.
        dconv_branch(*m, data.data(), 48, s.rows, s.steps, 0, 1, 0, s.length);
        // Steps are the slowest index, so a changed length only drops or appends whole steps, and
        // the result is the front of the buffer.
        tensor3d result(48, s.rows, s.length);
        std::copy_n(data.data(), result.size(), result.data());
        expect_close(result, reference_dconv(*m, from(y), 1, 0, s.length), 2e-5);
    }
}

TEST_F(Layers, ShortSingleRowBranchSplitsFinerOnATeamWithTheBitsOfOneThread) {
    // A time row as short as the deepest levels' (1,344 steps; 3 blocks of
    // 512 columns would leave a thread of four idle) and one a little longer:
    // teams of two to four take smaller blocks and give the bits of one thread.
    fill_dconv(*m, 3, 0, 60);
    // Neither length is a whole number of 512-column blocks: 1,344 = 2 * 512 + 320 and 2,101 = 4 *
    // 512 + 53.
    for (const int64_t steps : {int64_t{1344}, int64_t{2101}}) {
        tensor3d y(48, 1, steps);
        testing::fill_random(y, 61);
        // Every run copies y afresh because the branch overwrites its data. The scope is declared
        // after the team so that it is destroyed first and never refers to a dead team.
        const auto branch = [&](int helpers) {
            std::vector<float> data(y.data(), y.data() + y.size());
            kernel_team team(helpers);
            const kernel_team_scope scope(&team);
            dconv_branch(*m, data.data(), 48, 1, steps, 1, 1, 0, steps);
            return data;
        };
        const std::vector<float> alone = branch(0);
        tensor3d result(48, 1, steps);
        std::copy_n(alone.data(), result.size(), result.data());
        // Once the single-thread result agrees with the reference, the exact comparisons below
        // carry that agreement over to every team size.
        expect_close(result, reference_dconv(*m, from(y), 3, 0, steps), 2e-5);
        for (int helpers : {1, 2, 3}) {
            EXPECT_EQ(branch(helpers), alone) << steps << " steps, " << helpers << " helpers";
        }
    }
}

TEST_F(Layers, FrequencyEncoderZero) {
    testing::fill_random(m->encoder_conv_weight[0], 50, 0.2f);
    testing::fill_random(m->encoder_conv_bias[0], 51, 0.1f);
    testing::fill_random(m->encoder_rewrite_weight[0], 52, 0.15f);
    testing::fill_random(m->encoder_rewrite_bias[0], 53, 0.1f);
    fill_dconv(*m, 0, 0, 54);
    stage_tensor input(4, 16, 3), output;
    testing::fill_random(input, 55);
    freq_encoder_layer(*m, 0, input, output);

    const dtensor x = from(input);
    dtensor h(48, 4, 3);
    // Kernel 8, stride 4, two rows of padding: output row 0 reads input rows -2 to 5 and row 3
    // reads 10 to 17, with those outside 0 to 15 taken as zero.
    for (int o = 0; o < 48; ++o)
        for (int f = 0; f < 4; ++f)
            for (int t = 0; t < 3; ++t) {
                double a = m->encoder_conv_bias[0](o);
                for (int c = 0; c < 4; ++c)
                    for (int k = 0; k < 8; ++k)
                        a += m->encoder_conv_weight[0](o, c, k) * x.get(c, 4 * f + k - 2, t);
                h(o, f, t) = testing::gelu_reference(a);
            }
    const dtensor branch = reference_dconv(*m, h, 0, 0, 3);
    dtensor expected(48, 4, 3);
    // The rewrite mixes channels at a single position; its first 48 outputs are values and its
    // last 48 their gates.
    for (int o = 0; o < 48; ++o)
        for (int f = 0; f < 4; ++f)
            for (int t = 0; t < 3; ++t) {
                double value = m->encoder_rewrite_bias[0](o),
                       gate = m->encoder_rewrite_bias[0](o + 48);
                for (int c = 0; c < 48; ++c) {
                    value += m->encoder_rewrite_weight[0](o, c, 0) * branch.get(c, f, t);
                    gate += m->encoder_rewrite_weight[0](o + 48, c, 0) * branch.get(c, f, t);
                }
                expected(o, f, t) = value * testing::sigmoid_reference(gate);
            }
    expect_close(output, expected, 2e-5);
}

TEST_F(Layers, FrequencyEncoderTakesEachRowOnceItsBranchEndsWithTheBitsOfWholePasses) {
    // The rewrite and the embedding run on each row as its residual branch
    // ends; the same layer as whole passes one after another (the
    // convolution, the branch, the rewrite, then e + e added to every value of
    // the first level), alone and on teams, over rows of more frames than one
    // block of the product kernel's positions.
    for (int layer : {0, 1}) {
        const int64_t cin = layer == 0 ? 4 : 48, channels = layer == 0 ? 48 : 96;
        fill_encoder(m->encoder_conv_weight[layer], m->encoder_conv_bias[layer],
                     m->encoder_rewrite_weight[layer], m->encoder_rewrite_bias[layer],
                     70 + 4 * layer, 0.2f, 0.15f);
        fill_dconv(*m, 0, layer, 78 + 20 * layer);
        testing::fill_random(m->freq_emb_embedding_weight, 79, 0.3f);
        stage_tensor input(cin, 64, 200);
        testing::fill_random(input, 80 + layer);
        for (bool embedding : {false, true}) {
            if (embedding && layer != 0) continue;
            const int64_t rows = 16, frames = 200;
            stage_tensor expected(channels, rows, frames);
            conv_k8_s4(m->encoder_conv_weight[layer], m->encoder_conv_bias[layer], input.data(),
                       cin, 64, frames, expected.data(), rows, activation::gelu);
            dconv_branch(*m, expected.data(), channels, rows, frames, 0, 0, layer, frames);
            // Source and destination are the same buffer, and the 16 * 200 = 3,200 positions are
            // handled as one run because this step looks at no neighbours.
            pointwise_conv_glu(m->encoder_rewrite_weight[layer], m->encoder_rewrite_bias[layer],
                               expected.data(), rows * frames, expected.data());
            if (embedding) {
                for (int64_t t = 0; t < frames; ++t)
                    for (int64_t f = 0; f < rows; ++f)
                        for (int64_t c = 0; c < channels; ++c) {
                            const float e = m->freq_emb_embedding_weight(f, c);
                            expected(c, f, t) += e + e;
                        }
            }
            for (int helpers : {0, 1, 3}) {
                kernel_team team(helpers);
                const kernel_team_scope scope(&team);
                stage_tensor output;
                freq_encoder_layer(*m, layer, input, output, embedding);
                // The size must match before memcmp, which would otherwise read past the shorter
                // buffer. Comparing bytes also tells 0.0 from -0.0, which == would not.
                ASSERT_EQ(output.size(), expected.size());
                EXPECT_EQ(std::memcmp(output.data(), expected.data(),
                                      static_cast<size_t>(output.size()) * sizeof(float)),
                          0)
                    << "layer " << layer << ", embedding " << embedding << ", " << helpers
                    << " helpers";
            }
        }
    }
}

TEST_F(Layers, TimeEncoderRewritesEachBlockAsItsBranchEndsWithTheBitsOfWholePasses) {
    // The rewrite takes each block of the residual branch's output columns as
    // it is written; the same layer as whole passes one after another, alone
    // and on teams (the deepest levels: 1,344 and 5,375 kept steps).
    for (int layer : {2, 3}) {
        // A reference, so it sees the values fill_encoder writes below; only the extents are read
        // before that.
        const tensor3d& conv = m->tencoder_conv_weight[layer];
        const int64_t channels = conv.dimension(0), cin = conv.dimension(1);
        const int64_t length = layer == 2 ? 21499 : 5375, kept = layer == 2 ? 5375 : 1344;
        fill_encoder(m->tencoder_conv_weight[layer], m->tencoder_conv_bias[layer],
                     m->tencoder_rewrite_weight[layer], m->tencoder_rewrite_bias[layer],
                     90 + 4 * layer, 0.05f, 0.05f);
        fill_dconv(*m, 2, layer, 100 + 20 * layer);
        // The leading extent of 1 does not affect the layout: memory holds cin values per step, as
        // conv_k8_s4 takes them with a last extent of 1.
        stage_tensor input(1, cin, length);
        testing::fill_random(input, 98 + layer);
        // This is length / 4 rounded up: 5,375 gives 5,374 / 4 = 1,343, plus 1 is 1,344, and
        // 21,499 gives 5,375. Both equal `kept`, so the branch does not change the length here.
        const int64_t out_length = (length - 4 + 3) / 4 + 1;
        std::vector<float> h(static_cast<size_t>(channels * std::max(out_length, kept)));
        conv_k8_s4(conv, m->tencoder_conv_bias[layer], input.data(), cin, length, 1, h.data(),
                   out_length, activation::gelu);
        dconv_branch(*m, h.data(), channels, 1, out_length, 1, 0, layer, kept);
        std::vector<float> expected(static_cast<size_t>(channels * kept));
        pointwise_conv_glu(m->tencoder_rewrite_weight[layer], m->tencoder_rewrite_bias[layer],
                           h.data(), kept, expected.data());
        for (int helpers : {0, 1, 3}) {
            kernel_team team(helpers);
            const kernel_team_scope scope(&team);
            stage_tensor output;
            time_encoder_layer(*m, layer, input, output);
            ASSERT_EQ(output.size(), channels * kept);
            EXPECT_EQ(std::memcmp(output.data(), expected.data(), expected.size() * sizeof(float)),
                      0)
                << "layer " << layer << ", " << helpers << " helpers";
        }
    }
}

TEST_F(Layers, LastFrequencyDecoderWithSkipAndTrim) {
    testing::fill_random(m->decoder_rewrite_weight[3], 60, 0.05f);
    testing::fill_random(m->decoder_rewrite_bias[3], 61, 0.1f);
    testing::fill_random(m->decoder_conv_tr_weight[3], 62, 0.1f);
    testing::fill_random(m->decoder_conv_tr_bias[3], 63, 0.1f);
    // Decoders count from the deepest level upwards, so decoder 3 uses the branch weights of level
    // 0.
    fill_dconv(*m, 1, 0, 64);
    stage_tensor input(48, 2, 3), skip(48, 2, 3), output;
    testing::fill_random(input, 65);
    testing::fill_random(skip, 66);
    freq_decoder_layer(*m, 3, input, output, skip);

    dtensor x(48, 2, 3);
    for (size_t i = 0; i < x.v.size(); ++i) x.v[i] = input.data()[i] + skip.data()[i];
    dtensor gated(48, 2, 3);
    // A 3x3 kernel centred on (f, t): a walks rows, b walks steps, and neighbours outside the
    // tensor read as zero.
    for (int o = 0; o < 48; ++o)
        for (int f = 0; f < 2; ++f)
            for (int t = 0; t < 3; ++t) {
                double value = m->decoder_rewrite_bias[3](o),
                       gate = m->decoder_rewrite_bias[3](o + 48);
                for (int c = 0; c < 48; ++c)
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) {
                            const double v = x.get(c, f + a - 1, t + b - 1);
                            value += m->decoder_rewrite_weight[3](o, c, a, b) * v;
                            gate += m->decoder_rewrite_weight[3](o + 48, c, a, b) * v;
                        }
                gated(o, f, t) = value * testing::sigmoid_reference(gate);
            }
    const dtensor branch = reference_dconv(*m, gated, 1, 0, 3);
    dtensor expected(16, 8, 3);
    // Input row k spreads over full rows 4 * k + j, and output row r is full row r + 2. Row 5
    // therefore collects (k, j) = (0, 7) and (1, 3). Two input rows span 4 + 8 = 12 rows; dropping
    // two at each end leaves 8. Unlike the forward kernels, this weight has the input channel
    // first.
    for (int o = 0; o < 16; ++o)
        for (int r = 0; r < 8; ++r)
            for (int t = 0; t < 3; ++t) {
                double a = m->decoder_conv_tr_bias[3](o);
                for (int c = 0; c < 48; ++c)
                    for (int k = 0; k < 2; ++k)
                        for (int j = 0; j < 8; ++j)
                            if (4 * k + j == r + 2)
                                a += m->decoder_conv_tr_weight[3](c, o, j, 0) * branch.get(c, k, t);
                expected(o, r, t) = a;  // the last decoder has no GELU
            }
    expect_close(output, expected, 2e-5);
}

}  // namespace
}  // namespace separation
