#include "conv.hpp"

#include <algorithm>
#include <utility>

#include "ops.hpp"

namespace separation {

// The tensors are column-major: the output channels of one (channel, tap)
// are one contiguous run, copied whole (one value at a time, with a division
// for every index, the frequency decoders' 3 x 3 weights took about 0.35 % of
// a six-source chunk).
packed_conv pack_conv_taps(const tensor3d& weight, const float* bias) {
    const int64_t cout = weight.dimension(0), cin = weight.dimension(1), taps = weight.dimension(2);
    packed_conv packed = packed_storage(cout, cin * taps);
    fill_packed_columns(packed, bias, weight.data(), cout);
    return packed;
}

packed_conv pack_conv_taps(const tensor4d& weight, const float* bias) {
    const int64_t cout = weight.dimension(0), cin = weight.dimension(1);
    const int64_t height = weight.dimension(2), width = weight.dimension(3);
    packed_conv packed = packed_storage(cout, cin * height * width);
    fill_packed_rows(packed, bias, [&](int64_t r0, int64_t n, int64_t d, float* out) {
        const int64_t tap = d / cin, a = tap / width, b = tap % width;
        std::copy_n(weight.data() + r0 + cout * (d % cin + cin * (a + height * b)), n, out);
    });
    return packed;
}

int64_t task_block_positions(int64_t positions) {
    return balanced_task_block(positions, {conv_block_positions, conv_block_positions / 2});
}

void dense_columns(const packed_conv& weights, const float* in, int64_t cin, int64_t positions,
                   float* out, int64_t out_stride, conv_finish finish) {
    const int64_t block = task_block_positions(positions);
    for_each_task((positions + block - 1) / block, [&](int64_t b) {
        const int64_t p0 = b * block;
        const int64_t count = std::min(block, positions - p0);
        const float* sources[conv_block_positions];
        float* destinations[conv_block_positions];
        for (int64_t j = 0; j < conv_padded_positions(count); ++j) {
            sources[j] = in + cin * (p0 + std::min(j, count - 1));
        }
        for (int64_t j = 0; j < count; ++j) {
            destinations[j] = out + out_stride * (p0 + j);
        }
        conv_positions(weights, cin, 1, count, sources, destinations, finish);
    });
}

namespace {

void pointwise(const tensor3d& weight, const tensor1d& bias, const float* in, int64_t positions,
               float* out, conv_finish finish) {
    const int64_t cout = weight.dimension(0), cin = weight.dimension(1);
    const packed_conv packed =
        pack_conv(Eigen::Map<const matrix>(weight.data(), cout, cin), bias.data());
    const int64_t written = finish == conv_finish::glu ? cout / 2 : cout;
    dense_columns(packed, in, cin, positions, out, written, finish);
}

}  // namespace

void pointwise_conv(const tensor3d& weight, const tensor1d& bias, const float* in,
                    int64_t positions, float* out) {
    pointwise(weight, bias, in, positions, out, conv_finish::store);
}

void pointwise_conv_glu(const tensor3d& weight, const tensor1d& bias, const float* in,
                        int64_t positions, float* out) {
    pointwise(weight, bias, in, positions, out, conv_finish::glu);
}

void conv_k8_s4(const tensor3d& weight, const tensor1d& bias, const float* in, int64_t cin,
                int64_t rows, int64_t frames, float* out, int64_t out_rows, activation act) {
    const int64_t cout = weight.dimension(0);
    gemm_conv(
        pack_conv_taps(weight, bias.data()), cin, 8, out_rows * frames,
        [&](int64_t p, int k) -> const float* {
            const int64_t f = p % out_rows, t = p / out_rows;
            const int64_t row = 4 * f + k - 2;
            return row >= 0 && row < rows ? in + cin * (row + rows * t) : nullptr;
        },
        [&](int64_t p) { return out + cout * p; }, act);
}

namespace {

void conv_tr_stacked(const float* weight, int64_t cout, const tensor1d& bias, const float* in,
                     int64_t cin, int64_t rows, int64_t frames, float* out, int64_t out_rows,
                     activation act) {
    // With q = d / 4, the four rows d = 4q ... 4q + 3 read the same two input rows (one after
    // the other in memory), so they are one position of a single product
    // whose 4 * cout outputs (phase after phase) are rows 4q - 2 ... 4q + 1:
    // contiguous in the output, so each output row is written once, in order,
    // and no multiplication by an inserted zero is made. Positions whose rows
    // reach past either end are summed into a side buffer and their kept rows
    // copied.
    const int64_t wide = 4 * cout;
    std::vector<float> stacked_bias(static_cast<size_t>(wide));
    for (int phase = 0; phase < 4; ++phase) {
        std::copy_n(bias.data(), cout, stacked_bias.begin() + phase * cout);
    }
    // Row phase * cout + o, depth c (input row q - 1) or cin + c (row q).
    const packed_conv w =
        pack_conv_values(wide, 2 * cin, stacked_bias.data(), [&](int64_t r, int64_t d) {
            const int64_t phase = r / cout, o = r % cout;
            const int64_t tap = d < cin ? phase + 4 : phase;
            return weight[d % cin + cin * (o + cout * tap)];
        });
    // Per frame: positions q = 1 .. last_inner have all four rows inside;
    // the edge positions q = 0 and last_inner + 1 .. last_q have some.
    const int64_t last_q = (out_rows + 1) / 4;
    const int64_t last_inner = std::max<int64_t>(0, (out_rows - 2) / 4);
    const int64_t inner = last_inner;  // q = 1 .. last_inner
    const int64_t edges = last_q + 1 - inner;
    const int64_t inner_positions = inner * frames;
    work_buffer edge_sums(edges * frames * wide);
    // Position p's (q, frame): the inner positions frame by frame, then the
    // edge positions frame by frame.
    const auto position_q = [&](int64_t p) -> std::pair<int64_t, int64_t> {
        if (p < inner_positions) {
            return {1 + p % inner, p / inner};
        }
        const int64_t e = (p - inner_positions) % edges;
        return {e == 0 ? 0 : inner + e, (p - inner_positions) / edges};
    };
    gemm_conv(
        w, cin, 2, (inner + edges) * frames,
        [&](int64_t p, int k) -> const float* {
            const auto [q, t] = position_q(p);
            const int64_t row = q - 1 + k;
            return row >= 0 && row < rows ? in + cin * (row + rows * t) : nullptr;
        },
        [&](int64_t p) {
            if (p < inner_positions) {
                const auto [q, t] = position_q(p);
                return out + cout * (4 * q - 2 + out_rows * t);
            }
            return edge_sums.data() + (p - inner_positions) * wide;
        },
        act);
    for (int64_t e = 0; e < edges * frames; ++e) {
        const auto [q, t] = position_q(inner_positions + e);
        for (int64_t i = 0; i < 4; ++i) {
            const int64_t r = 4 * q - 2 + i;
            if (r >= 0 && r < out_rows) {
                std::copy_n(edge_sums.data() + e * wide + i * cout, cout,
                            out + cout * (r + out_rows * t));
            }
        }
    }
}

void conv_tr_by_phase(const float* weight, int64_t cout, const tensor1d& bias, const float* in,
                      int64_t cin, int64_t rows, int64_t frames, float* out, int64_t out_rows,
                      activation act) {
    // One product per phase d % 4 over the two taps that are not zero; taken
    // in that order, the two rows a patch reads lie one after the other.
    for (int phase = 0; phase < 4; ++phase) {
        const packed_conv w =
            pack_conv_values(cout, 2 * cin, bias.data(), [&](int64_t o, int64_t d) {
                const int64_t tap = d < cin ? phase + 4 : phase;
                return weight[d % cin + cin * (o + cout * tap)];
            });
        const int64_t first = (phase + 2) % 4;  // first output row of this phase
        if (first >= out_rows) {
            continue;
        }
        const int64_t per_frame = (out_rows - first + 3) / 4;
        gemm_conv(
            w, cin, 2, per_frame * frames,
            [&](int64_t p, int k) -> const float* {
                const int64_t m = p % per_frame, t = p / per_frame;
                const int64_t d = first + 4 * m + 2;
                const int64_t row = d / 4 - 1 + k;
                return row >= 0 && row < rows ? in + cin * (row + rows * t) : nullptr;
            },
            [&](int64_t p) {
                const int64_t m = p % per_frame, t = p / per_frame;
                return out + cout * (first + 4 * m + out_rows * t);
            },
            act);
    }
}

// The stacked product's weights and a block's sums must stay in the
// second-level cache: with 768 rows (192 output channels) it ran slower than
// the four products of 192 rows, whose strided outputs are then whole lines.
constexpr int64_t stacked_rows_limit = 384;

}  // namespace

void conv_tr_k8_s4(const float* weight, int64_t cout, const tensor1d& bias, const float* in,
                   int64_t cin, int64_t rows, int64_t frames, float* out, int64_t out_rows,
                   activation act) {
    // Output row r is transposed-convolution row d = r + 2, fed by input row
    // d / 4 - 1 through tap d % 4 + 4 and by row d / 4 through tap d % 4.
    if (4 * cout <= stacked_rows_limit) {
        conv_tr_stacked(weight, cout, bias, in, cin, rows, frames, out, out_rows, act);
    } else {
        conv_tr_by_phase(weight, cout, bias, in, cin, rows, frames, out, out_rows, act);
    }
}

void conv1d(const tensor3d& weight, const tensor1d& bias, const float* x, int64_t rows,
            int64_t steps, int dilation, float* out, int64_t out_steps) {
    const int64_t cout = weight.dimension(0), cin = weight.dimension(1);
    const int taps = static_cast<int>(weight.dimension(2));
    const int64_t computed = std::min(steps, out_steps);
    if (out_steps > computed) {
        Eigen::Map<matrix>(out + cout * rows * computed, cout, rows * (out_steps - computed))
            .setZero();
    }
    if (taps == 1) {
        pointwise_conv(weight, bias, x, rows * computed, out);
        return;
    }
    gemm_conv(
        pack_conv_taps(weight, bias.data()), cin, taps, rows * computed,
        [&](int64_t p, int k) -> const float* {
            const int64_t n = p % rows, t = p / rows;
            const int64_t s = t + dilation * (k - 1);
            return s >= 0 && s < steps ? x + cin * (n + rows * s) : nullptr;
        },
        [&](int64_t p) { return out + cout * p; }, activation::none);
}

}  // namespace separation
