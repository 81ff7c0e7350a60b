// Cross-transformer: positional codes, the transformer layer and the pass
// over both branches.
#pragma once

#include "separation/branch_helper.hpp"
#include "separation/network.hpp"
#include "stage_tensor.hpp"

namespace separation {

tensor3d pos_embed_2d(int channels, int height, int width,
                      float period);  // (channels, height, width)
tensor3d pos_embed_1d(int length, int channels, int shift, float period);  // (1, length, channels)

// One layer's weights, by reference into crosstransformer_base.
struct transformer_layer_weights {
    const tensor1d& query_norm_weight;
    const tensor1d& query_norm_bias;
    const tensor1d& key_value_norm_weight;
    const tensor1d& key_value_norm_bias;
    const matrix& in_proj_weight;
    const vector& in_proj_bias;
    const matrix& out_proj_weight;
    const vector& out_proj_bias;
    const vector& gamma_1;
    const tensor1d& ff_norm_weight;
    const tensor1d& ff_norm_bias;
    const matrix& linear1_weight;
    const vector& linear1_bias;
    const matrix& linear2_weight;
    const vector& linear2_bias;
    const vector& gamma_2;
    const tensor1d& norm_out_weight;
    const tensor1d& norm_out_bias;
};

// A token sequence: a matrix, or one laid over a chunk's work buffer.
using token_matrix = Eigen::Ref<matrix>;
using const_token_matrix = Eigen::Ref<const matrix>;

// One pre-normalised transformer layer. Token sequences are held
// channel-first: `query` is E x L_q (column l = token l), `key_value` E x L_kv.
// The query is replaced by the layer's output.
void transformer_layer(token_matrix query, const const_token_matrix& key_value,
                       const transformer_layer_weights& w, int heads, float epsilon,
                       bool self_attention);

// The layer's attention: every head of `queries` (E x L_q, already scaled)
// over `keys` and `values` (E x L_kv), into `out` (E x L_q), the scores'
// softmax taken per query. Declared for tests that take the layer's steps
// one by one.
void attend(const Eigen::Map<matrix>& keys, const Eigen::Map<matrix>& values,
            const Eigen::Map<matrix>& queries, int heads, Eigen::Map<matrix>& out);

void self_attention_layer(const demucs_weights& weights, token_matrix tokens, int branch, int index,
                          float epsilon);
void cross_attention_layer(const demucs_weights& weights, token_matrix tokens,
                           const const_token_matrix& other, int branch, int index, float epsilon);

// x: (C, R, T) frequency features, left as (1, C, R*T) in the same memory
// order; xt: (1, C, L) time features, left as (1, C, L).
// With a helper, each layer's time side runs on it beside the frequency side.
void apply_crosstransformer(const demucs_weights& weights, stage_tensor& x, stage_tensor& xt,
                            progress_fn progress, float progress_base, float progress_span,
                            branch_helper* helper = nullptr);

// Fraction of stage k of the 26 stages of one chunk.
inline float stage_fraction(float base, float span, int k) {
    return (span * static_cast<float>(k)) / 26.0f + base;
}

}  // namespace separation
