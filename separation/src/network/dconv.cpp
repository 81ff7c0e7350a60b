#include <functional>

#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"

namespace separation {

namespace {

// The packed weights of one sub-layer of the residual branch: the narrowing
// 3-tap convolution and the widening 1x1 convolution.
struct packed_sub_layer {
    packed_conv narrow;
    packed_conv widen;
};

packed_conv pack_widen(const demucs_weights& weights, int group, int level, int j) {
    const tensor3d& widen = weights.dconv_3_weight[group][level][j];
    return pack_conv(Eigen::Map<const matrix>(widen.data(), widen.dimension(0), widen.dimension(1)),
                     weights.dconv_3_bias[group][level][j].data());
}

packed_sub_layer pack_sub_layer(const demucs_weights& weights, int group, int level, int j) {
    return {pack_conv_taps(weights.dconv_0_weight[group][level][j],
                           weights.dconv_0_bias[group][level][j].data()),
            pack_widen(weights, group, level, j)};
}

// hidden = the narrowing convolution of one row of `steps` columns of
// `channels` values, column t at row + stride * t (zero padding equal to the
// dilation), as conv1d computes it.
void narrow_row(const packed_conv& narrow, const float* row, int64_t channels, int64_t stride,
                int64_t steps, int dilation, const float* zeros, float* hidden) {
    constexpr int taps = 3;
    const int64_t hidden_channels = narrow.rows;
    for (int64_t p0 = 0; p0 < steps; p0 += conv_block_positions) {
        const int64_t count = std::min(conv_block_positions, steps - p0);
        const float* sources[conv_block_positions * taps];
        float* destinations[conv_block_positions];
        for (int64_t j = 0; j < conv_padded_positions(count); ++j) {
            for (int k = 0; k < taps; ++k) {
                const int64_t s = p0 + j + dilation * (k - 1);
                sources[j * taps + k] = j < count && s >= 0 && s < steps ? row + stride * s : zeros;
            }
        }
        for (int64_t j = 0; j < count; ++j) {
            destinations[j] = hidden + hidden_channels * (p0 + j);
        }
        conv_positions(narrow, channels, taps, count, sources, destinations, conv_finish::store);
    }
}

// The whole residual branch of a frequency layer, one frequency row at a
// time: both sub-layers run on the row while its columns stay in cache. The
// row's columns (contiguous channels) lie a frame apart in the tensor, a
// multiple of 4 KiB at every level, so they all fall into the same few sets
// of the first- and second-level caches and no pass over them stayed there:
// the row is gathered into a contiguous block, worked on there and written
// back, two copies against the six or more passes over it (the narrowing
// convolutions read it, the gates' scaled adds read and write it). Run over
// the whole tensor, each step was a pass over memory (the 48-channel levels
// hold 33 MB). Every value is computed by the same operations in the same
// order as over the whole tensor, so the bits are the same.
void dconv_by_row(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int group, int level, const row_fn* row_done = nullptr) {
    constexpr float eps = 1e-5f;
    const int64_t hidden_channels = channels / 8;
    const packed_sub_layer packed[2] = {pack_sub_layer(weights, group, level, 0),
                                        pack_sub_layer(weights, group, level, 1)};
    work_buffer zeros(channels);
    std::fill_n(zeros.data(), channels, 0.0f);
    // Rows are independent: on a kernel team each thread takes whole rows.
    for_each_task(rows, [&](int64_t n) {
        // Column t of row n is at y + channels * (n + rows * t).
        float* const in_tensor = y + channels * n;
        const int64_t tensor_stride = channels * rows;
        work_buffer gathered(channels * steps);
        float* const row = gathered.data();
        const int64_t stride = channels;
        // A column is a few vectors: copied inline, not by a library call each.
        const auto copy_column = [channels](const float* from, float* to) {
            Eigen::Map<Eigen::ArrayXf>(to, channels) =
                Eigen::Map<const Eigen::ArrayXf>(from, channels);
        };
        for (int64_t t = 0; t < steps; ++t) {
            copy_column(in_tensor + tensor_stride * t, row + stride * t);
        }
        work_buffer hidden(hidden_channels * steps);
        work_buffer wide(2 * channels * steps);
        std::vector<float> partial;
        for (int j = 0; j < 2; ++j) {
            narrow_row(packed[j].narrow, row, channels, stride, steps, j == 0 ? 1 : 2, zeros.data(),
                       hidden.data());
            row_group_norm(hidden.data(), hidden_channels, 1, steps,
                           weights.dconv_1_weight[group][level][j].data(),
                           weights.dconv_1_bias[group][level][j].data(), eps, true);
            dense_columns(packed[j].widen, hidden.data(), hidden_channels, steps, wide.data(),
                          2 * channels, conv_finish::store);
            // The norm's last pass, the gate and the scaled add in one pass per column.
            const auto [m, s] =
                contiguous_row_moments(wide.data(), 2 * channels, steps, eps, partial);
            for (int64_t t = 0; t < steps; ++t) {
                normalize_gate_add_column(wide.data() + 2 * channels * t, channels, m, s,
                                          weights.dconv_4_weight[group][level][j].data(),
                                          weights.dconv_4_bias[group][level][j].data(),
                                          weights.dconv_6_scale[group][level][j].data(),
                                          row + stride * t);
            }
        }
        if (row_done != nullptr) {
            (*row_done)(n, row, stride);
        }
        for (int64_t t = 0; t < steps; ++t) {
            copy_column(row + stride * t, in_tensor + tensor_stride * t);
        }
    });
}

// y += glu(norm(widen(hidden))) * scale along rows of many steps (the time
// branch has one of 85,995 at its first level). The widened row is never
// stored whole: it is made again, a block of columns at a time, for each of
// the norm's passes (its sum, its squared deviations, the gate), so each
// block stays in cache. The widening has only C / 8 values of depth, so
// making it three times costs less than writing and reading back a fresh
// block of 2C x steps values (33 MB at the first level). Each column's sums
// and normalisation are those of row_group_norm, so the bits are the same.
//
// With `columns_done` (a single row only), columns_done(first, count) is
// called on the thread that has just written y's columns [first, first +
// count), while they are still in cache.
void widen_gate_add(const demucs_weights& weights, int group, int level, int j, const float* hidden,
                    int64_t channels, int64_t rows, int64_t steps, float* y,
                    const std::function<void(int64_t, int64_t)>* columns_done) {
    constexpr float eps = 1e-5f;
    const int64_t hidden_channels = channels / 8, wide_channels = 2 * channels;
    const packed_conv widen = pack_widen(weights, group, level, j);
    const float* norm_weight = weights.dconv_4_weight[group][level][j].data();
    const float* norm_bias = weights.dconv_4_bias[group][level][j].data();
    const float* scale = weights.dconv_6_scale[group][level][j].data();
    // Blocks of columns: of 512, or smaller on a team where the row is short
    // (1,344 steps make 3 blocks of 512, which left a thread of four idle).
    const int64_t block = balanced_task_block(steps, {512, 384, 192, 96, 48});
    const int64_t blocks = (steps + block - 1) / block;
    std::vector<float> partial(static_cast<size_t>(steps));
    const int64_t count = wide_channels * steps;
    for (int64_t n = 0; n < rows; ++n) {
        // body(first, columns, wide) for every block of the row, wide holding
        // the block's widened columns; on a kernel team each thread takes
        // whole blocks.
        const auto each_block = [&](const auto& body) {
            for_each_task(blocks, [&](int64_t k) {
                const int64_t first = k * block;
                const int64_t columns = std::min(block, steps - first);
                work_buffer wide(wide_channels * block);
                for (int64_t p0 = 0; p0 < columns; p0 += conv_block_positions) {
                    const int64_t in_block = std::min(conv_block_positions, columns - p0);
                    const float* sources[conv_block_positions];
                    float* destinations[conv_block_positions];
                    for (int64_t i = 0; i < conv_padded_positions(in_block); ++i) {
                        const int64_t t = first + p0 + std::min(i, in_block - 1);
                        sources[i] = hidden + hidden_channels * (n + rows * t);
                    }
                    for (int64_t i = 0; i < in_block; ++i) {
                        destinations[i] = wide.data() + wide_channels * (p0 + i);
                    }
                    conv_positions(widen, hidden_channels, 1, in_block, sources, destinations,
                                   conv_finish::store);
                }
                body(first, columns, wide.data());
            });
        };
        each_block([&](int64_t first, int64_t columns, const float* wide) {
            lane_sums(wide, wide_channels, columns, wide_channels, partial.data() + first);
        });
        const float m = pairwise_sum(partial.data(), steps) / static_cast<float>(count);
        each_block([&](int64_t first, int64_t columns, const float* wide) {
            lane_squared_deviations(wide, wide_channels, columns, wide_channels, m,
                                    partial.data() + first);
        });
        const float v = pairwise_sum(partial.data(), steps) / static_cast<float>(count - 1);
        const float s = std::sqrt(v + eps);
        each_block([&](int64_t first, int64_t columns, const float* wide) {
            for (int64_t c = 0; c < columns; ++c) {
                normalize_gate_add_column(wide + wide_channels * c, channels, m, s, norm_weight,
                                          norm_bias, scale,
                                          y + channels * (n + rows * (first + c)));
            }
            if (columns_done != nullptr) {
                (*columns_done)(first, columns);
            }
        });
    }
}

void dconv_branch_then(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                       int64_t steps, int branch, int role, int level, int64_t length,
                       const std::function<void(int64_t, int64_t)>* columns_done);

}  // namespace

void dconv_branch_by_row(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                         int64_t steps, int branch, int role, int level, const row_fn& row_done) {
    dconv_by_row(weights, y, channels, rows, steps, 2 * branch + role, level, &row_done);
}

void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int branch, int role, int level, int64_t length) {
    dconv_branch_then(weights, y, channels, rows, steps, branch, role, level, length, nullptr);
}

void dconv_single_row_then(const demucs_weights& weights, float* y, int64_t channels, int64_t steps,
                           int branch, int role, int level, int64_t length,
                           const std::function<void(int64_t, int64_t)>& columns_done) {
    dconv_branch_then(weights, y, channels, 1, steps, branch, role, level, length, &columns_done);
}

namespace {

void dconv_branch_then(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                       int64_t steps, int branch, int role, int level, int64_t length,
                       const std::function<void(int64_t, int64_t)>* columns_done) {
    constexpr float eps = 1e-5f;
    const int group = 2 * branch + role;
    if (rows > 1 && length == steps) {
        dconv_by_row(weights, y, channels, rows, steps, group, level);
        return;
    }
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
        widen_gate_add(weights, group, level, j, hidden.data(), channels, rows, out_steps, y,
                       j == 1 ? columns_done : nullptr);
    }
}

}  // namespace

}  // namespace separation
