#include "transformer.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "conv.hpp"
#include "conv_kernel.hpp"
#include "ops.hpp"
#include "scratch.hpp"
#include "separation/kernel_team.hpp"
#include "separation/log.hpp"

namespace separation {

tensor3d pos_embed_2d(int channels, int height, int width, float period) {
    if (channels % 4 != 0) {
        log_line(log_level::error, "Cannot use sin/cos positional encoding with odd dimension");
        throw network_error("Cannot use sin/cos positional encoding with odd dimension");
    }
    tensor3d result(channels, height, width);
    const int half = channels / 2;
    const int quarter = channels / 4;
    const float factor = -std::log(period) / static_cast<float>(half);
    Eigen::ArrayXf div(quarter);
    for (int k = 0; k < quarter; ++k) {
        // Ramp 0, 2, ..., half - 2 evenly spaced over quarter values.
        const float ramp = quarter == 1 ? 0.0f
                                        : static_cast<float>(k) * (static_cast<float>(half - 2) /
                                                                   static_cast<float>(quarter - 1));
        div(k) = ramp * factor;
    }
    div = div.exp();
    for (int w = 0; w < width; ++w) {
        for (int k = 0; k < quarter; ++k) {
            const float a = static_cast<float>(w) * div(k);
            const float s = std::sin(a), c = std::cos(a);
            for (int h = 0; h < height; ++h) {
                result(2 * k, h, w) = s;
                result(2 * k + 1, h, w) = c;
            }
        }
    }
    for (int h = 0; h < height; ++h) {
        for (int k = 0; k < quarter; ++k) {
            const float b = static_cast<float>(h) * div(k);
            const float s = std::sin(b), c = std::cos(b);
            for (int w = 0; w < width; ++w) {
                result(half + 2 * k, h, w) = s;
                result(half + 2 * k + 1, h, w) = c;
            }
        }
    }
    return result;
}

tensor3d pos_embed_1d(int length, int channels, int shift, float period) {
    tensor3d result(1, length, channels);
    const int n = channels / 2;
    std::vector<float> exponent(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        exponent[static_cast<size_t>(j)] = static_cast<float>(j) / static_cast<float>(n - 1);
    }
    for (int t = 0; t < length; ++t) {
        for (int j = 0; j < n; ++j) {
            const float angle = (static_cast<float>(t) + static_cast<float>(shift)) /
                                std::pow(period, exponent[static_cast<size_t>(j)]);
            result(0, t, j) = std::cos(angle);
            result(0, t, n + j) = std::sin(angle);
        }
    }
    return result;
}

namespace {

// The positional codes depend only on their shape, which is the same for
// every chunk: each is computed once per process and then shared, read-only,
// by every worker.
template <class Make>
const tensor3d& shared_code(const std::array<int, 4>& key, Make make) {
    static std::mutex lock;
    static std::map<std::array<int, 4>, std::unique_ptr<const tensor3d>> codes;
    const std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<const tensor3d>& code = codes[key];
    if (!code) {
        code = std::make_unique<const tensor3d>(make());
    }
    return *code;
}

using matrix_map = Eigen::Map<matrix>;

// y(:, t) += x(:, t) * scale for `tokens` contiguous columns of `features`
// values; on a kernel team each thread takes whole blocks of columns.
void add_scaled_columns(float* y, const float* x, const vector& scale, int64_t features,
                        int64_t tokens) {
    const Eigen::Map<const Eigen::ArrayXf> s(scale.data(), features);
    constexpr int64_t block = 64;
    for_each_task((tokens + block - 1) / block, [&](int64_t k) {
        for (int64_t t = k * block; t < std::min(tokens, (k + 1) * block); ++t) {
            Eigen::Map<Eigen::ArrayXf>(y + t * features, features) +=
                Eigen::Map<const Eigen::ArrayXf>(x + t * features, features) * s;
        }
    });
}

// body(start, count) for every block of tokens [start, start + count) of
// `tokens`, blocks of the product kernel's positions (or the half blocks of
// task_block_positions); on a kernel team each thread takes whole blocks.
template <class Body>
void for_each_token_block(int64_t tokens, const Body& body) {
    const int64_t block = task_block_positions(tokens);
    for_each_task((tokens + block - 1) / block, [&](int64_t k) {
        const int64_t start = k * block;
        body(start, std::min(block, tokens - start));
    });
}

// y = w * x + b (or its GELU) over the contiguous columns of x, into the
// contiguous columns of y.
void linear(const packed_conv& w, const float* x, int64_t columns, float* y,
            conv_finish finish = conv_finish::store) {
    dense_columns(w, x, w.depth, columns, y, w.rows, finish);
}

}  // namespace

// Every head's attention over every query, into `out` (E x L_q): each head's
// keys (rows of `keys`, E x L_kv like the values) and values are packed once
// for the convolution kernel, which then reads the queries and the score
// columns in place, a block of queries at a time so the block's scores stay
// in cache.
void attend(const Eigen::Map<matrix>& keys, const Eigen::Map<matrix>& values,
            const Eigen::Map<matrix>& queries, int heads, Eigen::Map<matrix>& out) {
    const int64_t e = queries.rows(), lq = queries.cols(), lkv = keys.cols();
    const int64_t width = e / heads;
    constexpr int64_t block = conv_block_positions;
    // Heads are packed and attended a group at a time: all of them on a
    // team, one by one alone (the packed keys and values of every head at
    // once are 11 MB on the frequency side, which each of the driver's
    // workers would keep in its pool). A group's heads take their room here
    // and are filled on the team, a head's keys or values per task.
    const int group = task_threads() > 1 ? heads : 1;
    const int64_t blocks = (lq + block - 1) / block;
    for (int h0 = 0; h0 < heads; h0 += group) {
        const int in_group = std::min(group, heads - h0);
        std::vector<packed_conv> head_keys, head_values;
        head_keys.reserve(static_cast<size_t>(in_group));
        head_values.reserve(static_cast<size_t>(in_group));
        for (int g = 0; g < in_group; ++g) {
            head_keys.push_back(packed_storage(lkv, width));
            head_values.push_back(packed_storage(width, lkv));
        }
        for_each_task(2 * in_group, [&](int64_t i) {
            const int64_t g = i / 2, first = (h0 + g) * width;
            if (i % 2 == 0) {
                fill_packed(head_keys[static_cast<size_t>(g)], nullptr,
                            [&](int64_t r, int64_t d) { return keys(first + d, r); });
            } else {
                fill_packed_columns(head_values[static_cast<size_t>(g)], nullptr,
                                    values.data() + first, e);
            }
        });
        // Every block of queries of every head is a task of its own: with
        // whole heads as tasks (8 for four threads) a thread slowed for a
        // moment kept the others waiting for its last head. A block's
        // outputs are the same whichever thread takes it.
        for_each_task(in_group * blocks, [&](int64_t i) {
            const int64_t g = i / blocks, h = h0 + g, start = i % blocks * block;
            const packed_conv& head_key = head_keys[static_cast<size_t>(g)];
            const packed_conv& head_value = head_values[static_cast<size_t>(g)];
            std::array<const float*, block> query_columns{}, score_columns{};
            std::array<float*, block> head_outputs{};
            std::array<float, block> inverse{};
            const int64_t stride = conv_sum_stride(head_key);
            work_buffer scores_buffer(stride * block);
            const int64_t count = std::min(block, lq - start);
            for (int64_t j = 0; j < conv_padded_positions(count); ++j) {
                const int64_t t = start + std::min(j, count - 1);
                query_columns[j] = queries.data() + t * e + h * width;
                score_columns[j] = scores_buffer.data() + j * stride;
                head_outputs[j] = out.data() + t * e + h * width;
            }
            conv_sums(head_key, width, 1, count, query_columns.data(), scores_buffer.data());
            // The scores are left unnormalised: scaling the head's output by
            // one over each column's sum afterwards spares a pass over them.
            softmax_columns(scores_buffer.data(), lkv, stride, count, inverse.data());
            conv_positions(head_value, lkv, 1, count, score_columns.data(), head_outputs.data(),
                           conv_finish::store);
            for (int64_t j = 0; j < count; ++j) {
                Eigen::Map<Eigen::ArrayXf>(head_outputs[j], width) *= inverse[j];
            }
        });
    }
}

void transformer_layer(token_matrix query, const const_token_matrix& key_value,
                       const transformer_layer_weights& w, int heads, float epsilon,
                       bool self_attention) {
    const Eigen::Index e = query.rows();
    const Eigen::Index lq = query.cols();
    const Eigen::Index lkv = self_attention ? lq : key_value.cols();
    const Eigen::Index width = e / heads;
    // Queries carry the scores' scale, one over the root of the head width.
    const float query_scale = 1.0f / std::sqrt(static_cast<float>(width));

    // The steps of a token are independent of the other tokens' up to the
    // attention, and again after it up to the output norm: each run of
    // steps goes over a block of tokens at a time, the whole way, so the
    // block's values stay in cache and a kernel team meets once per run
    // instead of once per step (the norm, each projection, the scale, the
    // residual add). Every column gets the same operations as step by step,
    // so the bits are the same.
    work_buffer q_buffer(e * lq), keys_buffer(e * lkv), v_buffer(e * lkv);
    matrix_map q(q_buffer.data(), e, lq), keys(keys_buffer.data(), e, lkv),
        v(v_buffer.data(), e, lkv);
    {
        const packed_conv q_proj = pack_conv(w.in_proj_weight.topRows(e), w.in_proj_bias.data());
        const packed_conv k_proj =
            pack_conv(w.in_proj_weight.middleRows(e, e), w.in_proj_bias.data() + e);
        const packed_conv v_proj =
            pack_conv(w.in_proj_weight.bottomRows(e), w.in_proj_bias.data() + 2 * e);
        // Normalised tokens, keys and values of `count` tokens from `start`
        // of `tokens` (columns of e values).
        const auto keys_and_values = [&](const float* normalised, int64_t start, int64_t count) {
            linear(k_proj, normalised, count, keys.col(start).data());
            linear(v_proj, normalised, count, v.col(start).data());
        };
        for_each_token_block(lq, [&](int64_t start, int64_t count) {
            work_buffer normalised(e * count);
            layer_norm_columns(query.col(start).data(), normalised.data(), e, count,
                               w.query_norm_weight.data(), w.query_norm_bias.data(), epsilon);
            linear(q_proj, normalised.data(), count, q.col(start).data());
            Eigen::Map<Eigen::ArrayXf>(q.col(start).data(), e * count) *= query_scale;
            if (self_attention) {
                keys_and_values(normalised.data(), start, count);
            }
        });
        if (!self_attention) {
            for_each_token_block(lkv, [&](int64_t start, int64_t count) {
                work_buffer normalised(e * count);
                layer_norm_columns(key_value.col(start).data(), normalised.data(), e, count,
                                   w.key_value_norm_weight.data(), w.key_value_norm_bias.data(),
                                   epsilon);
                keys_and_values(normalised.data(), start, count);
            });
        }
    }
    work_buffer concatenated_buffer(e * lq);
    matrix_map concatenated(concatenated_buffer.data(), e, lq);
    attend(keys, v, q, heads, concatenated);

    // Attention output, scaled per feature, joins the residual stream; then
    // the feed-forward layers on its norm, their output scaled the same way.
    const packed_conv out_proj = pack_conv(w.out_proj_weight, w.out_proj_bias.data());
    const Eigen::Index ff = w.linear1_weight.rows();
    const packed_conv linear1 = pack_conv(w.linear1_weight, w.linear1_bias.data());
    const packed_conv linear2 = pack_conv(w.linear2_weight, w.linear2_bias.data());
    for_each_token_block(lq, [&](int64_t start, int64_t count) {
        float* tokens = query.col(start).data();
        work_buffer step(e * count);
        work_buffer hidden(ff * count);
        linear(out_proj, concatenated.col(start).data(), count, step.data());
        add_scaled_columns(tokens, step.data(), w.gamma_1, e, count);
        layer_norm_columns(tokens, step.data(), e, count, w.ff_norm_weight.data(),
                           w.ff_norm_bias.data(), epsilon);
        linear(linear1, step.data(), count, hidden.data(), conv_finish::gelu);
        linear(linear2, hidden.data(), count, step.data());
        add_scaled_columns(tokens, step.data(), w.gamma_2, e, count);
    });

    // Output norm: one group over the whole sequence, weights by feature.
    const float mean = pairwise_sum(query.data(), query.size()) / static_cast<float>(query.size());
    const float s = std::sqrt(sample_variance(query.data(), query.size(), mean) + epsilon);
    const Eigen::Map<const Eigen::ArrayXf> weight(w.norm_out_weight.data(), e),
        bias(w.norm_out_bias.data(), e);
    constexpr int64_t columns = 64;
    for_each_task((lq + columns - 1) / columns, [&](int64_t k) {
        for (int64_t t = k * columns; t < std::min<int64_t>(lq, (k + 1) * columns); ++t) {
            Eigen::Map<Eigen::ArrayXf> column(query.col(t).data(), e);
            column = ((column - mean) / s) * weight;
            column += bias;
        }
    });
}

void self_attention_layer(const demucs_weights& weights, token_matrix tokens, int branch, int index,
                          float epsilon) {
    const crosstransformer_base& x = *weights.crosstransformer;
    const int b = branch, i = index;
    const transformer_layer_weights w{
        x.self_norm1_weight[b][i],    x.self_norm1_bias[b][i],      x.self_norm1_weight[b][i],
        x.self_norm1_bias[b][i],      x.self_in_proj_weight[b][i],  x.self_in_proj_bias[b][i],
        x.self_out_proj_weight[b][i], x.self_out_proj_bias[b][i],   x.self_gamma_1_scale[b][i],
        x.self_norm2_weight[b][i],    x.self_norm2_bias[b][i],      x.self_linear1_weight[b][i],
        x.self_linear1_bias[b][i],    x.self_linear2_weight[b][i],  x.self_linear2_bias[b][i],
        x.self_gamma_2_scale[b][i],   x.self_norm_out_weight[b][i], x.self_norm_out_bias[b][i]};
    transformer_layer(tokens, tokens, w, 8, epsilon, true);
}

void cross_attention_layer(const demucs_weights& weights, token_matrix tokens,
                           const const_token_matrix& other, int branch, int index, float epsilon) {
    const crosstransformer_base& x = *weights.crosstransformer;
    const int b = branch, i = index;
    const transformer_layer_weights w{
        x.cross_norm1_weight[b][i],    x.cross_norm1_bias[b][i],      x.cross_norm2_weight[b][i],
        x.cross_norm2_bias[b][i],      x.cross_in_proj_weight[b][i],  x.cross_in_proj_bias[b][i],
        x.cross_out_proj_weight[b][i], x.cross_out_proj_bias[b][i],   x.cross_gamma_1_scale[b][i],
        x.cross_norm3_weight[b][i],    x.cross_norm3_bias[b][i],      x.cross_linear1_weight[b][i],
        x.cross_linear1_bias[b][i],    x.cross_linear2_weight[b][i],  x.cross_linear2_bias[b][i],
        x.cross_gamma_2_scale[b][i],   x.cross_norm_out_weight[b][i], x.cross_norm_out_bias[b][i]};
    transformer_layer(tokens, other, w, 8, epsilon, false);
}

void apply_crosstransformer(const demucs_weights& weights, stage_tensor& x, stage_tensor& xt,
                            progress_fn progress, float progress_base, float progress_span,
                            branch_helper* helper) {
    constexpr float eps = 1e-5f;
    const auto report = [&](int stage, const char* text) {
        progress(stage_fraction(progress_base, progress_span, stage), text);
    };
    report(8, "Applying crosstransformer");
    const int channels = static_cast<int>(x.dimension(0));
    const int rows = static_cast<int>(x.dimension(1));
    const int frames = static_cast<int>(x.dimension(2));
    const crosstransformer_base& ct = *weights.crosstransformer;

    // Channel-first frequency tokens: token t * R + f is column f + R * t,
    // which is the memory order of x itself.
    const tensor3d& freq_code = shared_code({0, channels, rows, frames}, [&] {
        return pos_embed_2d(channels, rows, frames, 10000.0f);
    });
    const Eigen::Index tokens = static_cast<Eigen::Index>(rows) * frames;
    // The token sequences lie in the chunk's work buffers, which its session
    // lays out where its first chunk's plan put them: no fresh pages per chunk.
    work_buffer freq_buffer(static_cast<int64_t>(channels) * tokens);
    matrix_map freq(freq_buffer.data(), channels, tokens);
    layer_norm_columns(x.data(), freq.data(), channels, tokens, ct.norm_in_weight.data(),
                       ct.norm_in_bias.data(), eps);
    for_each_span(freq.size(), [&](int64_t begin, int64_t end) {
        Eigen::Map<Eigen::ArrayXf>(freq.data() + begin, end - begin) +=
            Eigen::Map<const Eigen::ArrayXf>(freq_code.data() + begin, end - begin);
    });
    report(8, "Freq (crosstransformer): norm + pos_embed");

    const int length = static_cast<int>(xt.dimension(2));
    const tensor3d& time_code = shared_code(
        {1, length, channels, 0}, [&] { return pos_embed_1d(length, channels, 0, 10000.0f); });
    work_buffer time_buffer(static_cast<int64_t>(channels) * length);
    matrix_map time(time_buffer.data(), channels, length);
    layer_norm_columns(xt.data(), time.data(), channels, length, ct.norm_in_t_weight.data(),
                       ct.norm_in_t_bias.data(), eps);
    time += Eigen::Map<const matrix>(time_code.data(), length, channels).transpose();
    report(8, "Time (crosstransformer): norm + pos_embed");

    // A cross layer of either side reads the other side as it was before the
    // layer. Run one after the other, the frequency side goes first and only
    // its input needs keeping; side by side, both do.
    // Made at the first cross layer, as the layers before need neither.
    std::optional<work_buffer> previous_freq_buffer;
    std::optional<work_buffer> previous_time_buffer;
    std::optional<matrix_map> previous_freq;
    std::optional<matrix_map> previous_time;
    for (int j = 0; j < 5; ++j) {
        const std::string freq_text = "Freq (crosstransformer): layer " + std::to_string(j);
        const std::string time_text = "Time (crosstransformer): layer " + std::to_string(j);
        const auto freq_done = [&] { report(9 + 2 * j, freq_text.c_str()); };
        const auto time_done = [&] { report(10 + 2 * j, time_text.c_str()); };
        if (j % 2 == 0) {
            run_branches(
                helper, [&] { self_attention_layer(weights, freq, 0, j / 2, eps); }, freq_done,
                [&] { self_attention_layer(weights, time, 1, j / 2, eps); }, time_done);
        } else {
            if (!previous_freq) {
                previous_freq_buffer.emplace(freq.size());
                previous_freq.emplace(previous_freq_buffer->data(), channels, tokens);
                if (helper != nullptr) {
                    previous_time_buffer.emplace(time.size());
                    previous_time.emplace(previous_time_buffer->data(), channels, length);
                }
            }
            copy_floats(freq.data(), freq.size(), previous_freq->data());
            if (helper != nullptr) {
                *previous_time = time;
            }
            const matrix_map& time_before = helper != nullptr ? *previous_time : time;
            run_branches(
                helper,
                [&] { cross_attention_layer(weights, freq, time_before, 0, (j - 1) / 2, eps); },
                freq_done,
                [&] { cross_attention_layer(weights, time, *previous_freq, 1, (j - 1) / 2, eps); },
                time_done);
        }
    }

    x.resize(1, channels, tokens);
    copy_floats(freq.data(), freq.size(), x.data());
    copy_floats(time.data(), time.size(), xt.data());
}

}  // namespace separation
