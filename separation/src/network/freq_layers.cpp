// The frequency branch's encoder and decoder layers.
#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {

void freq_encoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, bool add_embedding) {
    const int64_t cin = input.dimension(0), rows = input.dimension(1), frames = input.dimension(2);
    const int64_t channels = weights.encoder_conv_weight[layer].dimension(0);
    const int64_t out_rows =
        static_cast<int64_t>(std::ceil(static_cast<float>(rows + 4 - 8) / 4.0f)) + 1;

    // The convolution's output h has the layer's own shape, so it is made in
    // the output tensor and the gated rewrite replaces it there. A separate
    // block for h was fresh memory (33 MB at the first level) on every call.
    output.resize(channels, out_rows, frames);
    float* h = output.data();
    conv_k8_s4(weights.encoder_conv_weight[layer], weights.encoder_conv_bias[layer], input.data(),
               cin, rows, frames, h, out_rows, activation::gelu);

    // The rewrite (a 1 x 1 product and its GLU) and, when asked for, the
    // frequency embedding (twice the row's embedding added to every column)
    // take each row as soon as its residual branch has ended, while its
    // columns are still in cache: over the whole tensor afterwards each was
    // a pass over memory (33 MB at the first level). Each position's values
    // are the same whatever positions it is grouped with, so the bits are
    // those of the passes one after another. A block of positions reads all
    // its columns before it writes them, so the rewrite runs in place.
    const tensor3d& rw = weights.encoder_rewrite_weight[layer];
    const packed_conv rewrite =
        pack_conv(Eigen::Map<const matrix>(rw.data(), rw.dimension(0), rw.dimension(1)),
                  weights.encoder_rewrite_bias[layer].data());
    std::vector<float> twice_embedding;
    if (add_embedding) {
        // Row f's embedding doubled, its channels contiguous: e + e as the
        // sum of the value with itself.
        const matrix& embedding = weights.freq_emb_embedding_weight;
        twice_embedding.resize(static_cast<size_t>(channels * out_rows));
        for (int64_t f = 0; f < out_rows; ++f) {
            for (int64_t c = 0; c < channels; ++c) {
                const float e = embedding(f, c);
                twice_embedding[static_cast<size_t>(c + channels * f)] = e + e;
            }
        }
    }
    dconv_branch_by_row(weights, h, channels, out_rows, frames, 0, 0, layer,
                        [&](int64_t n, float* row, int64_t stride) {
                            dense_columns(rewrite, row, channels, frames, row, channels,
                                          conv_finish::glu);
                            if (!twice_embedding.empty()) {
                                const float* add = twice_embedding.data() + channels * n;
                                for (int64_t t = 0; t < frames; ++t) {
                                    float* column = row + stride * t;
                                    for (int64_t c = 0; c < channels; ++c) {
                                        column[c] += add[c];
                                    }
                                }
                            }
                        });
}

void freq_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip) {
    stage_tensor summed = copy_on_team(input);
    add_skip(summed, skip);
    freq_decoder_layer_summed(weights, layer, summed, output);
}

void freq_decoder_layer_summed(const demucs_weights& weights, int layer, stage_tensor& summed,
                               stage_tensor& output, stage_tensor* spent) {
    const int64_t channels = summed.dimension(0), rows = summed.dimension(1),
                  frames = summed.dimension(2);
    const int64_t positions = rows * frames;

    // 3 x 3 rewrite over (frequency, frame) with padding 1: tap 3a + b reads
    // (row + a - 1, frame + b - 1).
    const tensor4d& rw = weights.decoder_rewrite_weight[layer];
    const packed_conv w = pack_conv_taps(rw, weights.decoder_rewrite_bias[layer].data());
    reused_storage g(channels * positions, spent);
    const float* x = summed.data();
    gemm_conv_glu(
        w, channels, 9, positions,
        [&](int64_t p, int k) -> const float* {
            const int64_t f = p % rows + k / 3 - 1, t = p / rows + k % 3 - 1;
            return f >= 0 && f < rows && t >= 0 && t < frames ? x + channels * (f + rows * t)
                                                              : nullptr;
        },
        g.data());
    dconv_branch(weights, g.data(), channels, rows, frames, 0, 1, 3 - layer, frames);

    const tensor4d& tw = weights.decoder_conv_tr_weight[layer];
    const int64_t cout = tw.dimension(1);
    output.resize(cout, 4 * rows, frames);
    conv_tr_k8_s4(tw.data(), cout, weights.decoder_conv_tr_bias[layer], g.data(), channels, rows,
                  frames, output.data(), 4 * rows, layer < 3 ? activation::gelu : activation::none);
}

}  // namespace separation
