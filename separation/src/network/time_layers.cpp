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
    // The rewrite (a 1 x 1 product and its GLU) takes each block of the
    // branch's output columns as soon as it is written, while it is still in
    // cache, instead of a pass over the whole level afterwards. Each
    // position's values do not depend on the positions grouped with it, so
    // the bits are those of the passes one after another.
    output.resize(1, channels, kept);
    const tensor3d& rw = weights.tencoder_rewrite_weight[layer];
    const packed_conv rewrite =
        pack_conv(Eigen::Map<const matrix>(rw.data(), rw.dimension(0), rw.dimension(1)),
                  weights.tencoder_rewrite_bias[layer].data());
    dconv_single_row_then(weights, h.data(), channels, out_length, 1, 0, layer, kept,
                          [&](int64_t first, int64_t count) {
                              dense_columns(rewrite, h.data() + channels * first, channels, count,
                                            output.data() + channels * first, channels,
                                            conv_finish::glu);
                          });
}

void time_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip) {
    stage_tensor summed = copy_on_team(input);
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
