#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {

namespace {

// y += glu(norm(conv(hidden))) * scale for one row at a time: with many short
// rows (the frequency branch) the wide intermediate of a row stays in cache
// instead of making several passes over the whole tensor.
void widen_gate_add_by_row(const demucs_weights& weights, int group, int level, int j,
                           const float* hidden, int64_t hidden_channels, int64_t channels,
                           int64_t rows, int64_t steps, float* y) {
    constexpr float eps = 1e-5f;
    const tensor3d& widen = weights.dconv_3_weight[group][level][j];
    const packed_conv packed =
        pack_conv(Eigen::Map<const matrix>(widen.data(), widen.dimension(0), widen.dimension(1)),
                  weights.dconv_3_bias[group][level][j].data());
    const Eigen::Map<const Eigen::ArrayXf> scale(weights.dconv_6_scale[group][level][j].data(),
                                                 channels);
    const int64_t dims[3] = {2 * channels, 1, steps};
    // Rows are independent: on a kernel team each thread takes whole rows.
    for_each_task(rows, [&](int64_t n) {
        work_buffer hidden_row(hidden_channels * steps);
        work_buffer wide_row(2 * channels * steps);
        work_buffer gated_row(channels * steps);
        for (int64_t t = 0; t < steps; ++t) {
            std::copy_n(hidden + hidden_channels * (n + rows * t), hidden_channels,
                        hidden_row.data() + hidden_channels * t);
        }
        dense_columns(packed, hidden_row.data(), hidden_channels, steps, wide_row.data(),
                      2 * channels, conv_finish::store);
        row_group_norm(wide_row.data(), 2 * channels, 1, steps,
                       weights.dconv_4_weight[group][level][j].data(),
                       weights.dconv_4_bias[group][level][j].data(), eps, false);
        glu_into(wide_row.data(), dims, 0, gated_row.data());
        for (int64_t t = 0; t < steps; ++t) {
            Eigen::Map<Eigen::ArrayXf>(y + channels * (n + rows * t), channels) +=
                Eigen::Map<const Eigen::ArrayXf>(gated_row.data() + channels * t, channels) * scale;
        }
    });
}

// The same over all rows at once, for a single long row (the time branch).
void widen_gate_add(const demucs_weights& weights, int group, int level, int j, const float* hidden,
                    int64_t channels, int64_t rows, int64_t steps, float* y) {
    constexpr float eps = 1e-5f;
    work_buffer wide(2 * channels * rows * steps);
    conv1d(weights.dconv_3_weight[group][level][j], weights.dconv_3_bias[group][level][j], hidden,
           rows, steps, 1, wide.data(), steps);
    row_group_norm(wide.data(), 2 * channels, rows, steps,
                   weights.dconv_4_weight[group][level][j].data(),
                   weights.dconv_4_bias[group][level][j].data(), eps, false);
    const Eigen::Map<const Eigen::ArrayXf> scale(weights.dconv_6_scale[group][level][j].data(),
                                                 channels);
    // Gate and add a block of columns at a time: the gated block stays in
    // cache, and on a kernel team each thread takes whole blocks.
    constexpr int64_t block = 1024;
    const int64_t columns = rows * steps;
    for_each_task((columns + block - 1) / block, [&](int64_t k) {
        const int64_t first = k * block;
        const int64_t count = std::min(block, columns - first);
        work_buffer gated(channels * count);
        const int64_t dims[3] = {2 * channels, 1, count};
        glu_into(wide.data() + 2 * channels * first, dims, 0, gated.data());
        for (int64_t c = 0; c < count; ++c) {
            Eigen::Map<Eigen::ArrayXf>(y + channels * (first + c), channels) +=
                Eigen::Map<const Eigen::ArrayXf>(gated.data() + channels * c, channels) * scale;
        }
    });
}

}  // namespace

void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int branch, int role, int level, int64_t length) {
    constexpr float eps = 1e-5f;
    const int group = 2 * branch + role;
    const int64_t longest = std::max(steps, length);
    const int64_t hidden_channels = channels / 8;
    work_buffer hidden(hidden_channels * rows * longest);
    for (int j = 0; j < 2; ++j) {
        // The first sub-layer keeps T steps, the second yields `length`.
        const int64_t out_steps = j == 0 ? steps : length;
        conv1d(weights.dconv_0_weight[group][level][j], weights.dconv_0_bias[group][level][j], y,
               rows, steps, j == 0 ? 1 : 2, hidden.data(), out_steps);
        row_group_norm(hidden.data(), hidden_channels, rows, out_steps,
                       weights.dconv_1_weight[group][level][j].data(),
                       weights.dconv_1_bias[group][level][j].data(), eps, true);
        // y (the residual) gains the scaled gate; steps past T start from 0.
        if (out_steps > steps) {
            std::fill(y + channels * rows * steps, y + channels * rows * out_steps, 0.0f);
        }
        if (rows > 1) {
            widen_gate_add_by_row(weights, group, level, j, hidden.data(), hidden_channels,
                                  channels, rows, out_steps, y);
        } else {
            widen_gate_add(weights, group, level, j, hidden.data(), channels, rows, out_steps, y);
        }
    }
}

}  // namespace separation
