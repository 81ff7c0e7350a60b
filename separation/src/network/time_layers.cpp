#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {
namespace {

constexpr int level_lengths[4] = {85995, 21499, 5375, 1344};
constexpr int decoder_lengths[4] = {5375, 21499, 85995, 343980};

}  // namespace

void time_encoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output) {
    const int64_t cin = input.dimension(1), length = input.dimension(2);
    const int64_t channels = weights.tencoder_conv_weight[layer].dimension(0);
    const auto out_length =
        static_cast<int64_t>(std::ceil(static_cast<float>(length - 4) * 0.25f) + 1.0f);
    const int64_t kept = level_lengths[layer];

    // (1, C, L) is stored like the channel-first (C, 1, L) the layers use.
    work_buffer h(channels * std::max(out_length, kept));
    conv_k8_s4(weights.tencoder_conv_weight[layer], weights.tencoder_conv_bias[layer], input.data(),
               cin, length, 1, h.data(), out_length, activation::gelu);
    dconv_branch(weights, h.data(), channels, 1, out_length, 1, 0, layer, kept);

    output.resize(1, channels, kept);
    pointwise_conv_glu(weights.tencoder_rewrite_weight[layer], weights.tencoder_rewrite_bias[layer],
                       h.data(), kept, output.data());
}

void time_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip) {
    stage_tensor summed = stage_tensor::copy_of(input);
    add_skip(summed, skip);
    time_decoder_layer_summed(weights, layer, summed, output);
}

void time_decoder_layer_summed(const demucs_weights& weights, int layer, stage_tensor& summed,
                               stage_tensor& output, stage_tensor* spent) {
    const int64_t channels = summed.dimension(1), length = summed.dimension(2);
    const int64_t kept = level_lengths[3 - layer];

    const tensor3d& rw = weights.tdecoder_rewrite_weight[layer];
    reused_storage g(channels * std::max(length, kept), spent);
    const float* x = summed.data();
    gemm_conv_glu(
        pack_conv_taps(rw, weights.tdecoder_rewrite_bias[layer].data()), channels, 3, length,
        [&](int64_t p, int k) -> const float* {
            const int64_t s = p + k - 1;
            return s >= 0 && s < length ? x + channels * s : nullptr;
        },
        g.data());
    summed = stage_tensor();  // consumed; its memory is back before the output is made
    dconv_branch(weights, g.data(), channels, 1, length, 1, 1, 3 - layer, kept);

    const tensor3d& tw = weights.tdecoder_conv_tr_weight[layer];
    const int64_t cout = tw.dimension(1);
    const int64_t out_length = decoder_lengths[layer];
    output.resize(1, cout, out_length);
    conv_tr_k8_s4(tw.data(), cout, weights.tdecoder_conv_tr_bias[layer], g.data(), channels, kept,
                  1, output.data(), out_length, layer < 3 ? activation::gelu : activation::none);
}

}  // namespace separation
