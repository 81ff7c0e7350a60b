// The frequency branch's encoder and decoder layers.
#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {

void freq_encoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output) {
    const int64_t cin = input.dimension(0), rows = input.dimension(1), frames = input.dimension(2);
    const int64_t channels = weights.encoder_conv_weight[layer].dimension(0);
    const int64_t out_rows =
        static_cast<int64_t>(std::ceil(static_cast<float>(rows + 4 - 8) / 4.0f)) + 1;
    const int64_t positions = out_rows * frames;

    // The convolution's output h has the layer's own shape, so it is made in
    // the output tensor and the gated rewrite replaces it there: each block
    // of positions reads all its columns before it writes them. A separate
    // block for h was fresh memory (33 MB at the first level) on every call.
    output.resize(channels, out_rows, frames);
    float* h = output.data();
    conv_k8_s4(weights.encoder_conv_weight[layer], weights.encoder_conv_bias[layer], input.data(),
               cin, rows, frames, h, out_rows, activation::gelu);
    dconv_branch(weights, h, channels, out_rows, frames, 0, 0, layer, frames);
    pointwise_conv_glu(weights.encoder_rewrite_weight[layer], weights.encoder_rewrite_bias[layer],
                       h, positions, output.data());
}

void freq_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip) {
    stage_tensor summed = stage_tensor::copy_of(input);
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
