#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"

namespace separation {
namespace {

constexpr int level_lengths[4] = {85995, 21499, 5375, 1344};
constexpr int decoder_lengths[4] = {5375, 21499, 85995, 343980};

}  // namespace

void time_encoder_layer(const demucs_weights& weights, int layer, const tensor3d& input, tensor3d& output)
{
    const int64_t cin = input.dimension(1), length = input.dimension(2);
    const int64_t channels = weights.tencoder_conv_weight[layer].dimension(0);
    const auto out_length = static_cast<int64_t>(std::ceil(static_cast<float>(length - 4) * 0.25f) + 1.0f);

    // Residual branch and rewrite work on the channel-first (C, 1, L) view.
    tensor3d h(channels, 1, out_length);
    conv_k8_s4(weights.tencoder_conv_weight[layer], weights.tencoder_conv_bias[layer], input.data(), cin, length, 1,
               h.data(), out_length, activation::gelu);
    dconv_branch(weights, h, 1, 0, layer, level_lengths[layer]);

    const int64_t kept = h.dimension(2);
    tensor3d r(1, 2 * channels, kept);
    pointwise_conv(weights.tencoder_rewrite_weight[layer], weights.tencoder_rewrite_bias[layer], h.data(), kept,
                   r.data());
    output = glu(r, 1);
}

void time_decoder_layer(const demucs_weights& weights, int layer, const tensor3d& input, tensor3d& output,
                        const tensor3d& skip)
{
    const int64_t channels = input.dimension(1), length = input.dimension(2);
    const tensor3d x = input + skip;

    const tensor3d& rw = weights.tdecoder_rewrite_weight[layer];
    const int64_t wide = rw.dimension(0);
    tensor3d z(1, wide, length);
    gemm_conv(
        conv_weight_matrix(rw), weights.tdecoder_rewrite_bias[layer].data(), channels, 3, length,
        [&](int64_t p, int k) -> const float* {
            const int64_t s = p + k - 1;
            return s >= 0 && s < length ? x.data() + channels * s : nullptr;
        },
        [&](int64_t p) { return z.data() + wide * p; }, activation::none);

    tensor3d g = glu(z, 1);
    g.resize(channels, 1, length);  // same storage, channel-first view
    dconv_branch(weights, g, 1, 1, 3 - layer, level_lengths[3 - layer]);

    const tensor3d& tw = weights.tdecoder_conv_tr_weight[layer];
    const int64_t cout = tw.dimension(1);
    const int64_t out_length = decoder_lengths[layer];
    output.resize(1, cout, out_length);
    conv_tr_k8_s4(tw.data(), cout, weights.tdecoder_conv_tr_bias[layer], g.data(), channels, g.dimension(2), 1,
                  output.data(), out_length, layer < 3 ? activation::gelu : activation::none);
}

}  // namespace separation
