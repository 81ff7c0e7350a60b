#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"

namespace separation {
namespace {

constexpr float branch_eps = 1e-5f;

// y = glu(z over channels) * scale + residual, residual zero-extended or cut
// to y's step count.
void gate_scale_add(const tensor3d& z, const tensor1d& scale, const tensor3d& residual, tensor3d& y)
{
    const tensor3d gated = glu(z, 0);
    const int64_t channels = gated.dimension(0), rows = gated.dimension(1), steps = gated.dimension(2);
    const int64_t kept = std::min<int64_t>(steps, residual.dimension(2));
    y.resize(channels, rows, steps);
    for (int64_t t = 0; t < steps; ++t) {
        for (int64_t n = 0; n < rows; ++n) {
            const int64_t offset = channels * (n + rows * t);
            const float* g = gated.data() + offset;
            const float* r = t < kept ? residual.data() + offset : nullptr;
            float* out = y.data() + offset;
            for (int64_t c = 0; c < channels; ++c) {
                out[c] = g[c] * scale(c) + (r != nullptr ? r[c] : 0.0f);
            }
        }
    }
}

}  // namespace

void dconv_branch(const demucs_weights& weights, tensor3d& y, int branch, int role, int level, int length)
{
    const int group = 2 * branch + role;
    const int64_t steps = y.dimension(2);
    tensor3d hidden, wide;
    for (int j = 0; j < 2; ++j) {
        const int64_t out_steps = j == 0 ? steps : length;
        const tensor3d residual = y;
        conv1d(weights.dconv_0_weight[group][level][j], weights.dconv_0_bias[group][level][j], y, j == 0 ? 1 : 2,
               hidden, out_steps);
        row_group_norm(hidden, weights.dconv_1_weight[group][level][j], weights.dconv_1_bias[group][level][j],
                       branch_eps, true);
        conv1d(weights.dconv_3_weight[group][level][j], weights.dconv_3_bias[group][level][j], hidden, 1, wide,
               out_steps);
        row_group_norm(wide, weights.dconv_4_weight[group][level][j], weights.dconv_4_bias[group][level][j],
                       branch_eps, false);
        gate_scale_add(wide, weights.dconv_6_scale[group][level][j], residual, y);
    }
}

}  // namespace separation
