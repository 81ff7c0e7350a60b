/*
 * Sets the extents of a model's weights; the values are left unset, since Eigen's resize does not
 * initialise new storage. The demucs_weights constructor sizes the encoders, decoders, dconv
 * blocks and embedding with four-source extents, and set_six_source_shapes changes the last
 * decoder layers afterwards for the other kind. The transformer is made separately by
 * make_crosstransformer, whose two types pass their widths to a shared base constructor.
 * model_tensor_specs reads its shapes from these objects, so a changed extent here also changes
 * what it reports.
 */
#include "separation/weights.hpp"

namespace separation {
namespace {

// Channel count per level, doubling each time. The decoder tables further down hold the same
// widths in reverse order.
constexpr int level_channels[4] = {48, 96, 192, 384};

// Takes any two extents, equal or not: the linear1 weights become 2048 x 512 in the four-source
// model.
void square(matrix& m, int rows, int cols) {
    m.resize(rows, cols);
}

}  // namespace

// Sizes both branches alike from the token width d. Matrices are outputs x inputs. Both callers
// pass proj = 3 * d, room for query, key and value projections stacked in one matrix, and ff = 4 *
// d.
crosstransformer_base::crosstransformer_base(int d, int proj, int ff) {
    for (tensor1d* t : {&norm_in_weight, &norm_in_bias, &norm_in_t_weight, &norm_in_t_bias}) {
        t->resize(d);
    }
    for (int b = 0; b < 2; ++b) {
        // Three self-attention and two cross-attention layers per branch; add_transformer_names
        // spreads the five file layers over these slots and must keep the same counts.
        for (int i = 0; i < 3; ++i) {
            square(self_in_proj_weight[b][i], proj, d);
            self_in_proj_bias[b][i].resize(proj);
            square(self_out_proj_weight[b][i], d, d);
            self_out_proj_bias[b][i].resize(d);
            square(self_linear1_weight[b][i], ff, d);
            self_linear1_bias[b][i].resize(ff);
            square(self_linear2_weight[b][i], d, ff);
            self_linear2_bias[b][i].resize(d);
            for (tensor1d* t :
                 {&self_norm1_weight[b][i], &self_norm1_bias[b][i], &self_norm2_weight[b][i],
                  &self_norm2_bias[b][i], &self_norm_out_weight[b][i], &self_norm_out_bias[b][i]}) {
                t->resize(d);
            }
            self_gamma_1_scale[b][i].resize(d);
            self_gamma_2_scale[b][i].resize(d);
        }
        for (int i = 0; i < 2; ++i) {
            square(cross_in_proj_weight[b][i], proj, d);
            cross_in_proj_bias[b][i].resize(proj);
            square(cross_out_proj_weight[b][i], d, d);
            cross_out_proj_bias[b][i].resize(d);
            square(cross_linear1_weight[b][i], ff, d);
            cross_linear1_bias[b][i].resize(ff);
            square(cross_linear2_weight[b][i], d, ff);
            cross_linear2_bias[b][i].resize(d);
            for (tensor1d* t :
                 {&cross_norm1_weight[b][i], &cross_norm1_bias[b][i], &cross_norm2_weight[b][i],
                  &cross_norm2_bias[b][i], &cross_norm3_weight[b][i], &cross_norm3_bias[b][i],
                  &cross_norm_out_weight[b][i], &cross_norm_out_bias[b][i]}) {
                t->resize(d);
            }
            cross_gamma_1_scale[b][i].resize(d);
            cross_gamma_2_scale[b][i].resize(d);
        }
    }
}

// Works at width 512, while the deepest level has 384 channels, so each branch gets a pair of
// kernel-1 convolutions, 384 to 512 and back. Their weights are ordered (out, in, kernel).
demucs_crosstransformer_4s::demucs_crosstransformer_4s() : crosstransformer_base(512, 1536, 2048) {
    channel_upsampler_weight.resize(512, 384, 1);
    channel_upsampler_bias.resize(512);
    channel_downsampler_weight.resize(384, 512, 1);
    channel_downsampler_bias.resize(384);
    channel_upsampler_t_weight.resize(512, 384, 1);
    channel_upsampler_t_bias.resize(512);
    channel_downsampler_t_weight.resize(384, 512, 1);
    channel_downsampler_t_bias.resize(384);
}

// Width 384 equals that of the deepest level, so no channel conversion is needed.
demucs_crosstransformer_6s::demucs_crosstransformer_6s() : crosstransformer_base(384, 1152, 1536) {}

std::unique_ptr<crosstransformer_base> make_crosstransformer(bool four_sources) {
    if (four_sources) {
        return std::make_unique<demucs_crosstransformer_4s>();
    }
    return std::make_unique<demucs_crosstransformer_6s>();
}

demucs_weights::demucs_weights() {
    // Each level takes the width the level before it works at; the two branches differ only in
    // what enters level 0.
    constexpr int freq_in[4] = {4, 48, 96, 192};
    constexpr int time_in[4] = {2, 48, 96, 192};
    for (int i = 0; i < 4; ++i) {
        const int c = level_channels[i];
        encoder_conv_weight[i].resize(c, freq_in[i], 8);
        encoder_conv_bias[i].resize(c);
        // The rewrite gives 2 * c channels although the next level takes c, so the count has to be
        // halved between them.
        encoder_rewrite_weight[i].resize(2 * c, c, 1);
        encoder_rewrite_bias[i].resize(2 * c);
        tencoder_conv_weight[i].resize(c, time_in[i], 8);
        tencoder_conv_bias[i].resize(c);
        tencoder_rewrite_weight[i].resize(2 * c, c, 1);
        tencoder_rewrite_bias[i].resize(2 * c);
    }
    constexpr int dec_in[4] = {384, 192, 96, 48};
    // The last entries carry all sources at once: 16 = 4 sources x 4 and 8 = 4 sources x 2, the 4
    // and 2 being the channels that enter the encoders.
    constexpr int dec_out[4] = {192, 96, 48, 16};
    constexpr int tdec_out[4] = {192, 96, 48, 8};
    for (int k = 0; k < 4; ++k) {
        const int c = dec_in[k];
        // Transposed convolutions are ordered (in, out, kernel), the reverse of the encoder
        // convolutions: layer 0 is 384 x 192 x 8 x 1.
        decoder_conv_tr_weight[k].resize(c, dec_out[k], 8, 1);
        decoder_conv_tr_bias[k].resize(dec_out[k]);
        decoder_rewrite_weight[k].resize(2 * c, c, 3, 3);
        decoder_rewrite_bias[k].resize(2 * c);
        tdecoder_conv_tr_weight[k].resize(c, tdec_out[k], 8);
        tdecoder_conv_tr_bias[k].resize(tdec_out[k]);
        tdecoder_rewrite_weight[k].resize(2 * c, c, 3);
        tdecoder_rewrite_bias[k].resize(2 * c);
    }
    // The order of roles must be that of the prefixes in add_dconv_names, and level is the channel
    // level, not the decoder's layer number.
    for (int role = 0; role < 4; ++role) {
        for (int level = 0; level < 4; ++level) {
            const int c = level_channels[level];
            // The block narrows to an eighth of its width, 48 to 6 and 384 to 48, before dconv_3
            // widens it to 2 * c.
            const int h = c / 8;
            for (int j = 0; j < 2; ++j) {
                dconv_0_weight[role][level][j].resize(h, c, 3);
                dconv_0_bias[role][level][j].resize(h);
                dconv_1_weight[role][level][j].resize(h);
                dconv_1_bias[role][level][j].resize(h);
                dconv_3_weight[role][level][j].resize(2 * c, h, 1);
                dconv_3_bias[role][level][j].resize(2 * c);
                dconv_4_weight[role][level][j].resize(2 * c);
                dconv_4_bias[role][level][j].resize(2 * c);
                dconv_6_scale[role][level][j].resize(c);
            }
        }
    }
    // The 48 columns match the channels of level 0.
    freq_emb_embedding_weight.resize(512, 48);
}

}  // namespace separation
