/*
 * Checks transformer_layer against two independent forms of the same computation, and the
 * positional codes against their formulas. reference_layer works in double precision straight from
 * the definition and is compared within a tolerance; layer_step_by_step uses the library's own
 * float kernels one step at a time and must match bit for bit, whatever the kernel team. Both take
 * their weights from a layer_set, whose fixed seeds make each run the same. The layer overwrites
 * its first argument, so the tests keep or copy the input they still need.
 */
#include "transformer.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "conv.hpp"
#include "fixtures.hpp"
#include "ops.hpp"
#include "separation/kernel_team.hpp"

namespace separation {
namespace {

using dmatrix = Eigen::MatrixXd;

// Per-token layer norm of a channel-first (E x L) matrix, divisor E - 1.
dmatrix norm_tokens(const dmatrix& x, const tensor1d& w, const tensor1d& b, double eps) {
    // Each column is one token and is normalised by itself. For a token whose channels are all
    // equal the variance is 0, and only eps under the root keeps the division finite.
    dmatrix y(x.rows(), x.cols());
    for (Eigen::Index l = 0; l < x.cols(); ++l) {
        const double m = x.col(l).mean();
        const double v = (x.col(l).array() - m).square().sum() / static_cast<double>(x.rows() - 1);
        for (Eigen::Index e = 0; e < x.rows(); ++e)
            y(e, l) = (x(e, l) - m) / std::sqrt(v + eps) * w(e) + b(e);
    }
    return y;
}

// Normalises the inputs, attends, adds the result scaled by gamma_1 to the query as it came in,
// does the same with the feed-forward part and gamma_2, and ends with a norm over the whole
// sequence. The caller's query and kv are left unchanged.
dmatrix reference_layer(const dmatrix& query, const dmatrix& kv, const transformer_layer_weights& w,
                        int heads, bool self_attention) {
    const Eigen::Index E = query.rows(), lq = query.cols();
    const double eps = 1e-5;
    const dmatrix nq = norm_tokens(query, w.query_norm_weight, w.query_norm_bias, eps);
    // Self-attention reuses the normalised query, so neither kv nor the key-value norm's weights
    // are read in that case.
    const dmatrix nkv =
        self_attention ? nq : norm_tokens(kv, w.key_value_norm_weight, w.key_value_norm_bias, eps);
    const dmatrix W = w.in_proj_weight.cast<double>();
    const Eigen::VectorXd B = w.in_proj_bias.cast<double>();
    // in_proj_weight is 3E x E, with the query, key and value projections stacked in that order,
    // and the bias is cut at the same rows.
    const dmatrix Q = (W.topRows(E) * nq).colwise() + B.head(E);
    const dmatrix K = (W.middleRows(E, E) * nkv).colwise() + B.segment(E, E);
    const dmatrix V = (W.bottomRows(E) * nkv).colwise() + B.tail(E);
    // Each head owns d consecutive channels, so heads must divide E: 16 channels and 4 heads give
    // d = 4, and head 1 has rows 4 to 7.
    const Eigen::Index d = E / heads;
    dmatrix A(E, lq);
    for (int h = 0; h < heads; ++h) {
        for (Eigen::Index l = 0; l < lq; ++l) {
            Eigen::VectorXd s(nkv.cols());
            for (Eigen::Index j = 0; j < nkv.cols(); ++j)
                s(j) = Q.col(l).segment(h * d, d).dot(K.col(j).segment(h * d, d)) /
                       std::sqrt(static_cast<double>(d));
            // Taking the largest score off first makes the largest exponential 1, so exp cannot
            // overflow; the division by the sum cancels the shift.
            s = (s.array() - s.maxCoeff()).exp();
            s /= s.sum();
            A.block(h * d, l, d, 1) = V.middleRows(h * d, d) * s;
        }
    }
    dmatrix x = query;
    const dmatrix out =
        (w.out_proj_weight.cast<double>() * A).colwise() + w.out_proj_bias.cast<double>();
    x += (out.array().colwise() * w.gamma_1.cast<double>().array()).matrix();
    // This norm reads x after the attention has been added, so the two halves of the layer cannot
    // be swapped or run side by side.
    const dmatrix nf = norm_tokens(x, w.ff_norm_weight, w.ff_norm_bias, eps);
    dmatrix h1 = (w.linear1_weight.cast<double>() * nf).colwise() + w.linear1_bias.cast<double>();
    h1 = h1.unaryExpr([](double v) { return testing::gelu_reference(v); });
    const dmatrix y =
        (w.linear2_weight.cast<double>() * h1).colwise() + w.linear2_bias.cast<double>();
    x += (y.array().colwise() * w.gamma_2.cast<double>().array()).matrix();
    // Output norm over the whole sequence, weights by feature.
    const double m = x.mean();
    // One mean and one variance serve all tokens here, unlike norm_tokens: 16 channels by 300
    // queries are 4800 values with divisor 4799. A layer that normalised per token would fail the
    // comparison.
    const double v = (x.array() - m).square().sum() / static_cast<double>(x.size() - 1);
    for (Eigen::Index e = 0; e < E; ++e)
        for (Eigen::Index l = 0; l < lq; ++l)
            x(e, l) =
                (x(e, l) - m) / std::sqrt(v + eps) * w.norm_out_weight(e) + w.norm_out_bias(e);
    return x;
}

// Owns a full set of random weights for a layer of e channels and hands them out through view. The
// seed goes up by one per tensor, so no two are filled from the same seed, and a tensor added in
// the middle changes the values of those after it.
struct layer_set {
    explicit layer_set(int e) {
        for (tensor1d* t : {&n1w, &n1b, &n2w, &n2b, &nfw, &nfb, &now, &nob}) {
            t->resize(e);
        }
        inw.resize(3 * e, e);
        inb.resize(3 * e);
        ow.resize(e, e);
        ob.resize(e);
        g1.resize(e);
        g2.resize(e);
        l1w.resize(4 * e, e);
        l1b.resize(4 * e);
        l2w.resize(e, 4 * e);
        l2b.resize(e);
        unsigned seed = 100;
        for (tensor1d* t : {&n1b, &n2b, &nfb, &nob}) testing::fill_random(*t, seed++, 0.1f);
        // Norm weights are spread around 1, so they scale the normalised values without wiping
        // them out.
        for (tensor1d* t : {&n1w, &n2w, &nfw, &now}) {
            testing::fill_random(*t, seed++, 0.1f);
            *t = *t + 1.0f;
        }
        // A product sums e terms, so entries scaled by 1 / sqrt(e), 0.25 for 16 channels, keep the
        // outputs about as large as the inputs.
        const float s = 1.0f / std::sqrt(static_cast<float>(e));
        testing::fill_random(inw, seed++, s);
        testing::fill_random(ow, seed++, s);
        testing::fill_random(l1w, seed++, s);
        testing::fill_random(l2w, seed++, s / 2);
        for (vector* v : {&inb, &ob, &l1b, &l2b, &g1, &g2}) testing::fill_random(*v, seed++, 0.3f);
    }
    // The list is matched to the fields by position, and neighbours often share a type, so two
    // swapped entries would still compile. For self-attention the key-value norm gets the query
    // norm's weights.
    transformer_layer_weights view(bool self_attention) const {
        return {n1w,
                n1b,
                self_attention ? n1w : n2w,
                self_attention ? n1b : n2b,
                inw,
                inb,
                ow,
                ob,
                g1,
                nfw,
                nfb,
                l1w,
                l1b,
                l2w,
                l2b,
                g2,
                now,
                nob};
    }
    tensor1d n1w, n1b, n2w, n2b, nfw, nfb, now, nob;
    matrix inw, ow, l1w, l2w;
    vector inb, ob, l1b, l2b, g1, g2;
};

TEST(TransformerLayer, SelfAndCrossAttentionMatchTheDirectForm) {
    // Narrow heads with more query tokens than one block of the attention
    // (and a count that leaves part of a step), and wide heads over more keys
    // than one depth block of the value products.
    struct shape {
        int channels, heads, queries, others;
    };
    for (const shape c : {shape{16, 4, 300, 7}, shape{96, 2, 130, 600}}) {
        const layer_set weights(c.channels);
        matrix query(c.channels, c.queries), other(c.channels, c.others);
        testing::fill_random(query, 31);
        testing::fill_random(other, 32);
        for (bool self_attention : {true, false}) {
            // The layer works in place on result, while query stays as it was for the reference
            // and, in self-attention, as the keys and values.
            matrix result = query;
            const matrix& kv = self_attention ? query : other;
            transformer_layer(result, kv, weights.view(self_attention), c.heads, 1e-5f,
                              self_attention);
            const dmatrix expected =
                reference_layer(query.cast<double>(), kv.cast<double>(),
                                weights.view(self_attention), c.heads, self_attention);
            // The tolerance covers float rounding against double, since the two forms also add in
            // different orders.
            EXPECT_LT((result.cast<double>() - expected).cwiseAbs().maxCoeff(), 2e-4)
                << c.channels << " channels, self " << self_attention;
        }
    }
}

// The layer taken step by step, each step over every token before the next:
// the norm, the three projections, the queries' scale, the attention, the
// out projection and its scaled add, the norm, both feed-forward products
// and their scaled add, the output norm.
matrix layer_step_by_step(const matrix& query, const matrix& key_value,
                          const transformer_layer_weights& w, int heads, float eps,
                          bool self_attention) {
    const int64_t e = query.rows(), lq = query.cols(), lkv = key_value.cols();
    // Runs one projection over all the columns of in and returns a new matrix; finish lets the
    // first feed-forward product apply its gelu in the same call.
    const auto project = [](const Eigen::Ref<const matrix>& weight, const float* bias,
                            const matrix& in, conv_finish finish = conv_finish::store) {
        matrix out(weight.rows(), in.cols());
        dense_columns(pack_conv(weight, bias), in.data(), in.rows(), in.cols(), out.data(),
                      out.rows(), finish);
        return out;
    };
    const auto norm = [&](const matrix& in, const tensor1d& weight, const tensor1d& bias) {
        matrix out(in.rows(), in.cols());
        layer_norm_columns(in.data(), out.data(), in.rows(), in.cols(), weight.data(), bias.data(),
                           eps);
        return out;
    };
    const auto add_scaled = [](matrix& y, const matrix& x, const vector& scale) {
        for (int64_t t = 0; t < y.cols(); ++t) {
            Eigen::Map<Eigen::ArrayXf>(y.col(t).data(), y.rows()) +=
                Eigen::Map<const Eigen::ArrayXf>(x.col(t).data(), x.rows()) *
                Eigen::Map<const Eigen::ArrayXf>(scale.data(), scale.size());
        }
    };
    const matrix nq = norm(query, w.query_norm_weight, w.query_norm_bias);
    const matrix nkv =
        self_attention ? nq : norm(key_value, w.key_value_norm_weight, w.key_value_norm_bias);
    matrix q = project(w.in_proj_weight.topRows(e), w.in_proj_bias.data(), nq);
    matrix k = project(w.in_proj_weight.middleRows(e, e), w.in_proj_bias.data() + e, nkv);
    matrix v = project(w.in_proj_weight.bottomRows(e), w.in_proj_bias.data() + 2 * e, nkv);
    // The scale goes on the queries once, before attend, instead of on each score as in
    // reference_layer. With 4 channels per head it is 1 / sqrt(4) = 0.5.
    q.array() *= 1.0f / std::sqrt(static_cast<float>(e / heads));
    matrix attended(e, lq);
    // These maps view the matrices above without copying, so q, k, v and attended must outlive the
    // call. attend takes keys, values, queries, in that order.
    Eigen::Map<matrix> qm(q.data(), e, lq), km(k.data(), e, lkv), vm(v.data(), e, lkv),
        am(attended.data(), e, lq);
    attend(km, vm, qm, heads, am);
    matrix x = query;
    add_scaled(x, project(w.out_proj_weight, w.out_proj_bias.data(), attended), w.gamma_1);
    const matrix hidden = project(w.linear1_weight, w.linear1_bias.data(),
                                  norm(x, w.ff_norm_weight, w.ff_norm_bias), conv_finish::gelu);
    add_scaled(x, project(w.linear2_weight, w.linear2_bias.data(), hidden), w.gamma_2);
    // pairwise_sum fixes the order of the additions. A plain running sum could round differently,
    // and the bits would no longer match.
    const float mean = pairwise_sum(x.data(), x.size()) / static_cast<float>(x.size());
    const float s = std::sqrt(sample_variance(x.data(), x.size(), mean) + eps);
    // Subtract, divide, scale, then add the bias: regrouping these float steps could change the
    // last bits.
    for (int64_t t = 0; t < lq; ++t) {
        Eigen::Map<Eigen::ArrayXf> column(x.col(t).data(), e);
        column =
            ((column - mean) / s) * Eigen::Map<const Eigen::ArrayXf>(w.norm_out_weight.data(), e);
        column += Eigen::Map<const Eigen::ArrayXf>(w.norm_out_bias.data(), e);
    }
    return x;
}

TEST(TransformerLayer, AloneAndOnEveryTeamItGivesTheBitsOfItsStepsOverEveryToken) {
    // The layer runs each stretch of per-token steps a block of tokens at a
    // time (96, or 48 where a team's round then ends sooner), and the team
    // packs the heads and takes every head's blocks of queries as tasks of
    // their own: query counts that end in part of a block, and a number of
    // tasks that does not divide among the threads. Alone, on teams of two to
    // four, and on a team whose caller waits (so that every task runs on a
    // helper), it gives the bits of its steps taken over every token in turn.
    struct shape {
        int channels, heads, queries, others;
    };
    // With blocks of 96, 300 queries leave 12 over, 130 leave 34 and 97 leave a single one.
    for (const shape c : {shape{16, 4, 300, 7}, shape{96, 2, 130, 600}, shape{24, 3, 97, 200}}) {
        const layer_set weights(c.channels);
        matrix query(c.channels, c.queries), other(c.channels, c.others);
        testing::fill_random(query, 41);
        testing::fill_random(other, 42);
        for (bool self_attention : {true, false}) {
            const matrix& kv = self_attention ? query : other;
            const matrix expected = layer_step_by_step(query, kv, weights.view(self_attention),
                                                       c.heads, 1e-5f, self_attention);
            struct team_kind {
                int helpers;
                kernel_team::caller_share share;
            };
            for (const team_kind t : {team_kind{0, kernel_team::caller_share::works},
                                      team_kind{1, kernel_team::caller_share::works},
                                      team_kind{2, kernel_team::caller_share::works},
                                      team_kind{3, kernel_team::caller_share::works},
                                      team_kind{3, kernel_team::caller_share::waits}}) {
                // A new team for each run keeps the helper_tasks count below to this one call of
                // the layer.
                kernel_team team(t.helpers, t.share);
                matrix result = query;
                {
                    const kernel_team_scope scope(&team);
                    transformer_layer(result, kv, weights.view(self_attention), c.heads, 1e-5f,
                                      self_attention);
                }
                // The count is checked only where the caller waits; a team of 0 helpers has none
                // to count.
                if (t.share == kernel_team::caller_share::waits) {
                    EXPECT_GT(team.helper_tasks(), 0);
                }
                // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as
                // different.
                EXPECT_EQ(std::memcmp(expected.data(), result.data(),
                                      static_cast<size_t>(result.size()) * sizeof(float)),
                          0)
                    << c.channels << " channels, " << c.queries << " queries, self "
                    << self_attention << ", " << t.helpers << " helpers";
            }
        }
    }
}

TEST(TransformerLayer, SelfAttentionEqualsCrossAttentionOnItself) {
    const int E = 8;
    const layer_set weights(E);
    matrix a(E, 5);
    testing::fill_random(a, 33);
    matrix b = a;
    transformer_layer(a, a, weights.view(true), 2, 1e-5f, true);
    const transformer_layer_weights same_norms = weights.view(true);
    // b is overwritten in place, so the keys and values come from a copy. The weights viewed for
    // self-attention give both norms the same values; with view(false) the two results would
    // differ.
    transformer_layer(b, matrix(b), same_norms, 2, 1e-5f, false);
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-6f);
}

TEST(PositionalCodes, TwoDimensionalCodeOfFourChannels) {
    const tensor3d code = pos_embed_2d(4, 3, 5, 10000.0f);
    for (int h = 0; h < 3; ++h)
        for (int w = 0; w < 5; ++w) {
            // The first half of the channels codes the column w and the second half the row h,
            // each as sine and cosine pairs. With 4 channels each half has one pair, at frequency
            // 1.
            EXPECT_FLOAT_EQ(code(0, h, w), std::sin(static_cast<float>(w)));
            EXPECT_FLOAT_EQ(code(1, h, w), std::cos(static_cast<float>(w)));
            EXPECT_FLOAT_EQ(code(2, h, w), std::sin(static_cast<float>(h)));
            EXPECT_FLOAT_EQ(code(3, h, w), std::cos(static_cast<float>(h)));
        }
    const tensor3d wide = pos_embed_2d(512, 2, 3, 10000.0f);
    // Each half has 256 channels, so channel 3 is the cosine of pair 1, with frequency
    // 10000^(-2/256), at column 2; channel 256 + 3 is the same for row 1.
    EXPECT_NEAR(wide(3, 1, 2), std::cos(2.0 * std::pow(10000.0, -2.0 / 256)), 1e-6);
    EXPECT_NEAR(wide(256 + 3, 1, 2), std::cos(1.0 * std::pow(10000.0, -2.0 / 256)), 1e-6);
    EXPECT_EQ(pos_embed_2d(8, 0, 4, 10000.0f).size(), 0);
}

TEST(PositionalCodes, WidthsThatAreNotMultiplesOfFourAreRefused) {
    // Both widths are even, but their halves, 1 and 3 channels, cannot be split into sine and
    // cosine pairs.
    for (int channels : {2, 6}) {
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(pos_embed_2d(channels, 2, 2, 10000.0f), network_error);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Cannot use sin/cos positional encoding with odd dimension\n");
    }
}

TEST(PositionalCodes, OneDimensionalCodeHasCosinesThenSines) {
    const tensor3d code = pos_embed_1d(20, 512, 0, 10000.0f);
    EXPECT_EQ(code(0, 0, 0), 1.0f);
    EXPECT_EQ(code(0, 0, 300), 0.0f);
    EXPECT_FLOAT_EQ(code(0, 7, 0), std::cos(7.0f));
    EXPECT_FLOAT_EQ(code(0, 7, 256), std::sin(7.0f));
    // Channel 255 is the last cosine, and its frequency is exactly 1 / 10000: the exponent runs
    // over 255 steps, not the 256 of the two-dimensional code.
    EXPECT_NEAR(code(0, 19, 255), std::cos(19.0 / 10000.0), 1e-6);
    // A shift of 3 moves position 1 to position 4 of the unshifted code.
    const tensor3d shifted = pos_embed_1d(5, 8, 3, 10000.0f);
    const tensor3d plain = pos_embed_1d(8, 8, 0, 10000.0f);
    EXPECT_FLOAT_EQ(shifted(0, 1, 5), plain(0, 4, 5));
}

}  // namespace
}  // namespace separation
