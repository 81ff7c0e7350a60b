#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {

void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows, int64_t steps, int branch,
                  int role, int level, int64_t length)
{
    constexpr float eps = 1e-5f;
    const int group = 2 * branch + role;
    const int64_t longest = std::max(steps, length);
    const int64_t hidden_channels = channels / 8;
    work_buffer hidden(hidden_channels * rows * longest);
    work_buffer wide(2 * channels * rows * longest);
    work_buffer gated(channels * rows * longest);
    for (int j = 0; j < 2; ++j) {
        // The first sub-layer keeps T steps, the second yields `length`.
        const int64_t in_steps = steps;
        const int64_t out_steps = j == 0 ? steps : length;
        conv1d(weights.dconv_0_weight[group][level][j], weights.dconv_0_bias[group][level][j], y, rows, in_steps,
               j == 0 ? 1 : 2, hidden.data(), out_steps);
        row_group_norm(hidden.data(), hidden_channels, rows, out_steps, weights.dconv_1_weight[group][level][j].data(),
                       weights.dconv_1_bias[group][level][j].data(), eps, true);
        conv1d(weights.dconv_3_weight[group][level][j], weights.dconv_3_bias[group][level][j], hidden.data(), rows,
               out_steps, 1, wide.data(), out_steps);
        row_group_norm(wide.data(), 2 * channels, rows, out_steps, weights.dconv_4_weight[group][level][j].data(),
                       weights.dconv_4_bias[group][level][j].data(), eps, false);
        const int64_t dims[3] = {2 * channels, rows, out_steps};
        glu_into(wide.data(), dims, 0, gated.data());

        // y (the residual) gains the scaled gate; steps past T start from 0.
        if (out_steps > in_steps) {
            std::fill(y + channels * rows * in_steps, y + channels * rows * out_steps, 0.0f);
        }
        const Eigen::Map<const Eigen::ArrayXf> scale(weights.dconv_6_scale[group][level][j].data(), channels);
        const int64_t columns = rows * out_steps;
        Eigen::Map<Eigen::ArrayXXf>(y, channels, columns) +=
            Eigen::Map<const Eigen::ArrayXXf>(gated.data(), channels, columns).colwise() * scale;
    }
}

}  // namespace separation
