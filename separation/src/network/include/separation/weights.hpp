// Weights of the hybrid Demucs network and the weight file loader.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unsupported/Eigen/CXX11/Tensor>

namespace separation {

using tensor1d = Eigen::Tensor<float, 1>;
using tensor3d = Eigen::Tensor<float, 3>;
using tensor4d = Eigen::Tensor<float, 4>;
using matrix = Eigen::MatrixXf;
using vector = Eigen::VectorXf;

// Raised by a network operation that refuses its arguments (for example a gated
// linear unit over an odd extent). The engine's entry point turns it into an
// error status; it never ends the process.
class network_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Weights common to the four- and six-source cross-transformers. Arrays of the
// self-attention layers are indexed [branch][layer / 2], those of the
// cross-attention layers [branch][(layer - 1) / 2]; branch 0 is the frequency
// branch, 1 the time branch.
struct crosstransformer_base {
    crosstransformer_base(int d, int proj, int ff);
    virtual ~crosstransformer_base() = default;
    crosstransformer_base(const crosstransformer_base&) = delete;
    crosstransformer_base& operator=(const crosstransformer_base&) = delete;

    int width() const { return static_cast<int>(norm_in_weight.dimension(0)); }

    tensor1d norm_in_weight, norm_in_bias;
    tensor1d norm_in_t_weight, norm_in_t_bias;

    matrix self_in_proj_weight[2][3];
    vector self_in_proj_bias[2][3];
    matrix self_out_proj_weight[2][3];
    vector self_out_proj_bias[2][3];
    matrix self_linear1_weight[2][3];
    vector self_linear1_bias[2][3];
    matrix self_linear2_weight[2][3];
    vector self_linear2_bias[2][3];
    tensor1d self_norm1_weight[2][3], self_norm1_bias[2][3];
    tensor1d self_norm2_weight[2][3], self_norm2_bias[2][3];
    tensor1d self_norm_out_weight[2][3], self_norm_out_bias[2][3];
    vector self_gamma_1_scale[2][3], self_gamma_2_scale[2][3];

    matrix cross_in_proj_weight[2][2];
    vector cross_in_proj_bias[2][2];
    matrix cross_out_proj_weight[2][2];
    vector cross_out_proj_bias[2][2];
    matrix cross_linear1_weight[2][2];
    vector cross_linear1_bias[2][2];
    matrix cross_linear2_weight[2][2];
    vector cross_linear2_bias[2][2];
    tensor1d cross_norm1_weight[2][2], cross_norm1_bias[2][2];
    tensor1d cross_norm2_weight[2][2], cross_norm2_bias[2][2];
    tensor1d cross_norm3_weight[2][2], cross_norm3_bias[2][2];
    tensor1d cross_norm_out_weight[2][2], cross_norm_out_bias[2][2];
    vector cross_gamma_1_scale[2][2], cross_gamma_2_scale[2][2];
};

// Four-source model: width 512, with 1x1 channel samplers between the deepest
// encoder level (384 channels) and the transformer.
struct demucs_crosstransformer_4s : crosstransformer_base {
    demucs_crosstransformer_4s();

    tensor3d channel_upsampler_weight;  // [512, 384, 1]
    tensor1d channel_upsampler_bias;
    tensor3d channel_downsampler_weight;  // [384, 512, 1]
    tensor1d channel_downsampler_bias;
    tensor3d channel_upsampler_t_weight;
    tensor1d channel_upsampler_t_bias;
    tensor3d channel_downsampler_t_weight;
    tensor1d channel_downsampler_t_bias;
};

// Six-source model: width 384, no channel samplers.
struct demucs_crosstransformer_6s : crosstransformer_base {
    demucs_crosstransformer_6s();
};

std::unique_ptr<crosstransformer_base> make_crosstransformer(bool four_sources);

// The whole model. Every tensor is allocated with its four-source shape at
// construction; the loader replaces the four source-dependent tensors for a
// six-source file. dconv arrays are indexed [role][level][layer] with role
// 0 = frequency encoders, 1 = frequency decoders, 2 = time encoders,
// 3 = time decoders, and level = encoder index or 3 - decoder index.
struct demucs_weights {
    demucs_weights();

    bool four_sources = false;

    tensor3d encoder_conv_weight[4];
    tensor1d encoder_conv_bias[4];
    tensor3d encoder_rewrite_weight[4];
    tensor1d encoder_rewrite_bias[4];
    tensor3d tencoder_conv_weight[4];
    tensor1d tencoder_conv_bias[4];
    tensor3d tencoder_rewrite_weight[4];
    tensor1d tencoder_rewrite_bias[4];
    tensor4d decoder_conv_tr_weight[4];
    tensor1d decoder_conv_tr_bias[4];
    tensor4d decoder_rewrite_weight[4];
    tensor1d decoder_rewrite_bias[4];
    tensor3d tdecoder_conv_tr_weight[4];
    tensor1d tdecoder_conv_tr_bias[4];
    tensor3d tdecoder_rewrite_weight[4];
    tensor1d tdecoder_rewrite_bias[4];

    tensor3d dconv_0_weight[4][4][2];
    tensor1d dconv_0_bias[4][4][2];
    tensor1d dconv_1_weight[4][4][2];
    tensor1d dconv_1_bias[4][4][2];
    tensor3d dconv_3_weight[4][4][2];
    tensor1d dconv_3_bias[4][4][2];
    tensor1d dconv_4_weight[4][4][2];
    tensor1d dconv_4_bias[4][4][2];
    tensor1d dconv_6_scale[4][4][2];

    matrix freq_emb_embedding_weight;  // 512 x 48

    std::unique_ptr<crosstransformer_base> crosstransformer;

    int source_count() const { return four_sources ? 4 : 6; }
};

// Fills a freshly constructed model from the weight file at `model_file`
// (UTF-8 path). Writes progress lines to standard output and diagnostics to
// standard error; answers false on any failure, including a file that lacks a
// tensor the network needs.
bool load_demucs_model(const std::string& model_file, demucs_weights& model);

}  // namespace separation
