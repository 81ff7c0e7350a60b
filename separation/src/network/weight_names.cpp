// The weight file's tensor names, bound to the engine's weights, and the tensor list the
// loader accepts for each model kind.
#include "weight_names.hpp"

#include <memory>
#include <vector>

#include "loader.hpp"

namespace separation {

namespace {

// Binds the dconv weights of the four coder stacks. The prefix order fixes the first index of the
// weight arrays: even roles are the encoders, odd roles the decoders. Assigning a pointer to a
// table entry picks the variant alternative from the field's own type and leaves the entry's
// loaded flag false.
void add_dconv_names(name_table& table, demucs_weights& m) {
    const char* prefixes[4] = {"encoder.", "decoder.", "tencoder.", "tdecoder."};
    for (int role = 0; role < 4; ++role) {
        for (int index = 0; index < 4; ++index) {
            // The names number decoder layers from the widest inwards to the narrowest, while
            // these arrays are indexed by channel width, 48 up to 384, so decoder indices are
            // mirrored. For example decoder.0 goes to level 3: decoder.0.dconv.layers.1.0.weight
            // binds dconv_0_weight[1][3][1], which is sized 48 x 384 x 3. Without the mirroring
            // the shapes would not match the names.
            const int level = (role % 2 == 0) ? index : 3 - index;
            for (int j = 0; j < 2; ++j) {
                const std::string base =
                    prefixes[role] + std::to_string(index) + ".dconv.layers." + std::to_string(j);
                // The number after the layer index is kept in the field name, so dconv_3_weight
                // holds .3.weight. Numbers 2 and 5 get no entry.
                table[base + ".0.weight"] = {&m.dconv_0_weight[role][level][j]};
                table[base + ".0.bias"] = {&m.dconv_0_bias[role][level][j]};
                table[base + ".1.weight"] = {&m.dconv_1_weight[role][level][j]};
                table[base + ".1.bias"] = {&m.dconv_1_bias[role][level][j]};
                table[base + ".3.weight"] = {&m.dconv_3_weight[role][level][j]};
                table[base + ".3.bias"] = {&m.dconv_3_bias[role][level][j]};
                table[base + ".4.weight"] = {&m.dconv_4_weight[role][level][j]};
                table[base + ".4.bias"] = {&m.dconv_4_bias[role][level][j]};
                table[base + ".6.scale"] = {&m.dconv_6_scale[role][level][j]};
            }
        }
    }
}

// Binds the convolutions around the dconv blocks. Decoder indices are used as they stand here,
// unlike in add_dconv_names, because the decoder arrays themselves run from wide to narrow:
// decoder_conv_tr_weight[0] is the 384-channel layer and [3] the 48-channel one that gives the
// output.
void add_layer_names(name_table& table, demucs_weights& m) {
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        table["encoder." + n + ".conv.weight"] = {&m.encoder_conv_weight[i]};
        table["encoder." + n + ".conv.bias"] = {&m.encoder_conv_bias[i]};
        table["encoder." + n + ".rewrite.weight"] = {&m.encoder_rewrite_weight[i]};
        table["encoder." + n + ".rewrite.bias"] = {&m.encoder_rewrite_bias[i]};
        table["tencoder." + n + ".conv.weight"] = {&m.tencoder_conv_weight[i]};
        table["tencoder." + n + ".conv.bias"] = {&m.tencoder_conv_bias[i]};
        table["tencoder." + n + ".rewrite.weight"] = {&m.tencoder_rewrite_weight[i]};
        table["tencoder." + n + ".rewrite.bias"] = {&m.tencoder_rewrite_bias[i]};
        table["decoder." + n + ".conv_tr.weight"] = {&m.decoder_conv_tr_weight[i]};
        table["decoder." + n + ".conv_tr.bias"] = {&m.decoder_conv_tr_bias[i]};
        table["decoder." + n + ".rewrite.weight"] = {&m.decoder_rewrite_weight[i]};
        table["decoder." + n + ".rewrite.bias"] = {&m.decoder_rewrite_bias[i]};
        table["tdecoder." + n + ".conv_tr.weight"] = {&m.tdecoder_conv_tr_weight[i]};
        table["tdecoder." + n + ".conv_tr.bias"] = {&m.tdecoder_conv_tr_bias[i]};
        table["tdecoder." + n + ".rewrite.weight"] = {&m.tdecoder_rewrite_weight[i]};
        table["tdecoder." + n + ".rewrite.bias"] = {&m.tdecoder_rewrite_bias[i]};
    }
    // The embedding exists once per model, so it stands outside the loop over the layers.
    table["freq_emb.embedding.weight"] = {&m.freq_emb_embedding_weight};
}

// Binds the transformer's weights. The model must already own a transformer, since the pointer is
// dereferenced without a check, and four_sources must agree with the type that
// make_crosstransformer built, because the cast below is a static one and would not notice a
// mismatch.
void add_transformer_names(name_table& table, demucs_weights& m) {
    crosstransformer_base& x = *m.crosstransformer;
    // Only the four-source transformer is wider than the 384 channels of the deepest level (512),
    // so only it has weights that change the channel count. For a six-source model these eight
    // names stay out of the table.
    if (m.four_sources) {
        auto& s = static_cast<demucs_crosstransformer_4s&>(x);
        table["channel_upsampler.weight"] = {&s.channel_upsampler_weight};
        table["channel_upsampler.bias"] = {&s.channel_upsampler_bias};
        table["channel_downsampler.weight"] = {&s.channel_downsampler_weight};
        table["channel_downsampler.bias"] = {&s.channel_downsampler_bias};
        table["channel_upsampler_t.weight"] = {&s.channel_upsampler_t_weight};
        table["channel_upsampler_t.bias"] = {&s.channel_upsampler_t_bias};
        table["channel_downsampler_t.weight"] = {&s.channel_downsampler_t_weight};
        table["channel_downsampler_t.bias"] = {&s.channel_downsampler_t_bias};
    }
    table["crosstransformer.norm_in.weight"] = {&x.norm_in_weight};
    table["crosstransformer.norm_in.bias"] = {&x.norm_in_bias};
    table["crosstransformer.norm_in_t.weight"] = {&x.norm_in_t_weight};
    table["crosstransformer.norm_in_t.bias"] = {&x.norm_in_t_bias};
    // b is the branch index of the weight arrays: 0 for the plain names, 1 for those with the _t
    // suffix.
    for (int b = 0; b < 2; ++b) {
        const std::string branch =
            b == 0 ? "crosstransformer.layers." : "crosstransformer.layers_t.";
        // The names number five layers in one run, but the weights sit in separate arrays by kind.
        // Even layers are self-attention and odd ones cross-attention, so layers 0, 2 and 4 go to
        // self slots 0, 1 and 2, and layers 1 and 3 to cross slots 0 and 1.
        for (int n = 0; n < 5; ++n) {
            const std::string p = branch + std::to_string(n);
            if (n % 2 == 0) {
                const int i = n / 2;
                table[p + ".self_attn.in_proj_weight"] = {&x.self_in_proj_weight[b][i]};
                table[p + ".self_attn.in_proj_bias"] = {&x.self_in_proj_bias[b][i]};
                table[p + ".self_attn.out_proj.weight"] = {&x.self_out_proj_weight[b][i]};
                table[p + ".self_attn.out_proj.bias"] = {&x.self_out_proj_bias[b][i]};
                table[p + ".linear1.weight"] = {&x.self_linear1_weight[b][i]};
                table[p + ".linear1.bias"] = {&x.self_linear1_bias[b][i]};
                table[p + ".linear2.weight"] = {&x.self_linear2_weight[b][i]};
                table[p + ".linear2.bias"] = {&x.self_linear2_bias[b][i]};
                table[p + ".norm1.weight"] = {&x.self_norm1_weight[b][i]};
                table[p + ".norm1.bias"] = {&x.self_norm1_bias[b][i]};
                table[p + ".norm2.weight"] = {&x.self_norm2_weight[b][i]};
                table[p + ".norm2.bias"] = {&x.self_norm2_bias[b][i]};
                table[p + ".norm_out.weight"] = {&x.self_norm_out_weight[b][i]};
                table[p + ".norm_out.bias"] = {&x.self_norm_out_bias[b][i]};
                table[p + ".gamma_1.scale"] = {&x.self_gamma_1_scale[b][i]};
                table[p + ".gamma_2.scale"] = {&x.self_gamma_2_scale[b][i]};
            } else {
                const int i = (n - 1) / 2;
                table[p + ".cross_attn.in_proj_weight"] = {&x.cross_in_proj_weight[b][i]};
                table[p + ".cross_attn.in_proj_bias"] = {&x.cross_in_proj_bias[b][i]};
                table[p + ".cross_attn.out_proj.weight"] = {&x.cross_out_proj_weight[b][i]};
                table[p + ".cross_attn.out_proj.bias"] = {&x.cross_out_proj_bias[b][i]};
                table[p + ".linear1.weight"] = {&x.cross_linear1_weight[b][i]};
                table[p + ".linear1.bias"] = {&x.cross_linear1_bias[b][i]};
                table[p + ".linear2.weight"] = {&x.cross_linear2_weight[b][i]};
                table[p + ".linear2.bias"] = {&x.cross_linear2_bias[b][i]};
                table[p + ".norm1.weight"] = {&x.cross_norm1_weight[b][i]};
                table[p + ".norm1.bias"] = {&x.cross_norm1_bias[b][i]};
                table[p + ".norm2.weight"] = {&x.cross_norm2_weight[b][i]};
                table[p + ".norm2.bias"] = {&x.cross_norm2_bias[b][i]};
                // Cross-attention layers have one norm more than self-attention layers, which go
                // from norm2 straight to norm_out. That gives 18 names here against 16 above.
                table[p + ".norm3.weight"] = {&x.cross_norm3_weight[b][i]};
                table[p + ".norm3.bias"] = {&x.cross_norm3_bias[b][i]};
                table[p + ".norm_out.weight"] = {&x.cross_norm_out_weight[b][i]};
                table[p + ".norm_out.bias"] = {&x.cross_norm_out_bias[b][i]};
                table[p + ".gamma_1.scale"] = {&x.cross_gamma_1_scale[b][i]};
                table[p + ".gamma_2.scale"] = {&x.cross_gamma_2_scale[b][i]};
            }
        }
    }
}

// Reads the extents from the allocated tensor itself, so the sizes set in the constructors are the
// one source of the expected shapes. The four-source linear1 weight, for instance, gives {2048,
// 512}.
std::vector<int64_t> dims_of(const weight_ref& weight) {
    // std::visit needs a call operator for each alternative of weight_ref, so a new alternative
    // there does not compile until it has an overload here.
    struct visitor {
        std::vector<int64_t> operator()(tensor1d* t) const { return {t->dimension(0)}; }
        std::vector<int64_t> operator()(tensor3d* t) const {
            return {t->dimension(0), t->dimension(1), t->dimension(2)};
        }
        std::vector<int64_t> operator()(tensor4d* t) const {
            return {t->dimension(0), t->dimension(1), t->dimension(2), t->dimension(3)};
        }
        std::vector<int64_t> operator()(matrix* t) const { return {t->rows(), t->cols()}; }
        std::vector<int64_t> operator()(vector* t) const { return {t->size()}; }
    };
    return std::visit(visitor{}, weight);
}

}  // namespace

// The table holds raw pointers into the model and its transformer, so it is valid only while both
// stay alive and in place. Resizing a weight does no harm, because the pointer leads to the tensor
// object and not to its storage. The three helpers write distinct names, so their order is free. A
// four-source model gives 533 entries, a six-source one 525.
name_table build_name_table(demucs_weights& model) {
    name_table table;
    add_layer_names(table, model);
    add_dconv_names(table, model);
    add_transformer_names(table, model);
    return table;
}

// Only the last layer's output count depends on the number of sources: 24 = 6 x 4 and 12 = 6 x 2
// replace the constructor's 16 = 4 x 4 and 8 = 4 x 2. Input channels and kernel length stay the
// same. The tensors are replaced whole and any values in them are lost, so this has to run before
// weights are loaded.
void set_six_source_shapes(demucs_weights& model) {
    model.decoder_conv_tr_weight[3] = tensor4d(48, 24, 8, 1);
    model.decoder_conv_tr_bias[3] = tensor1d(24);
    model.tdecoder_conv_tr_weight[3] = tensor3d(48, 12, 8);
    model.tdecoder_conv_tr_bias[3] = tensor1d(12);
}

// Builds a model only for its shapes and lists each name with its extents. The specs come out
// sorted by name, because the table is an ordered map.
std::vector<tensor_spec> model_tensor_specs(bool four_sources) {
    auto model = std::make_unique<demucs_weights>();
    model->four_sources = four_sources;
    if (!four_sources) {
        set_six_source_shapes(*model);
    }
    // This must come before build_name_table, which dereferences the transformer and relies on its
    // type matching four_sources.
    model->crosstransformer = make_crosstransformer(four_sources);
    std::vector<tensor_spec> specs;
    for (const auto& [name, entry] : build_name_table(*model)) {
        specs.push_back({name, dims_of(entry.weight)});
    }
    return specs;
}

}  // namespace separation
