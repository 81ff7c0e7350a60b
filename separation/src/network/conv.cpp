#include "conv.hpp"

#include "ops.hpp"

namespace separation {

matrix conv_weight_matrix(const tensor3d& weight) {
    const int64_t cout = weight.dimension(0), cin = weight.dimension(1), taps = weight.dimension(2);
    matrix w(cout, cin * taps);
    for (int64_t k = 0; k < taps; ++k) {
        for (int64_t c = 0; c < cin; ++c) {
            for (int64_t o = 0; o < cout; ++o) {
                w(o, k * cin + c) = weight(o, c, k);
            }
        }
    }
    return w;
}

void dense_columns(const packed_conv& weights, const float* in, int64_t cin, int64_t positions,
                   float* out, int64_t out_stride, conv_finish finish) {
    for_each_task((positions + conv_block_positions - 1) / conv_block_positions, [&](int64_t b) {
        const int64_t p0 = b * conv_block_positions;
        const int64_t count = std::min(conv_block_positions, positions - p0);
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
    const matrix w = conv_weight_matrix(weight);
    const int64_t cout = weight.dimension(0);
    gemm_conv(
        w, bias.data(), cin, 8, out_rows * frames,
        [&](int64_t p, int k) -> const float* {
            const int64_t f = p % out_rows, t = p / out_rows;
            const int64_t row = 4 * f + k - 2;
            return row >= 0 && row < rows ? in + cin * (row + rows * t) : nullptr;
        },
        [&](int64_t p) { return out + cout * p; }, act);
}

void conv_tr_k8_s4(const float* weight, int64_t cout, const tensor1d& bias, const float* in,
                   int64_t cin, int64_t rows, int64_t frames, float* out, int64_t out_rows,
                   activation act) {
    // Output row r is transposed-convolution row d = r + 2, fed by input row
    // d / 4 - 1 through tap d % 4 + 4 and by row d / 4 through tap d % 4. One
    // product per phase d % 4 uses only the taps that are not zero; taken in
    // that order, the two rows a patch reads lie one after the other.
    for (int phase = 0; phase < 4; ++phase) {
        matrix w(cout, 2 * cin);
        for (int64_t c = 0; c < cin; ++c) {
            for (int64_t o = 0; o < cout; ++o) {
                w(o, c) = weight[c + cin * (o + cout * (phase + 4))];
                w(o, cin + c) = weight[c + cin * (o + cout * phase)];
            }
        }
        const int64_t first = (phase + 2) % 4;  // first output row of this phase
        if (first >= out_rows) {
            continue;
        }
        const int64_t per_frame = (out_rows - first + 3) / 4;
        gemm_conv(
            w, bias.data(), cin, 2, per_frame * frames,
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
        conv_weight_matrix(weight), bias.data(), cin, taps, rows * computed,
        [&](int64_t p, int k) -> const float* {
            const int64_t n = p % rows, t = p / rows;
            const int64_t s = t + dilation * (k - 1);
            return s >= 0 && s < steps ? x + cin * (n + rows * s) : nullptr;
        },
        [&](int64_t p) { return out + cout * p; }, activation::none);
}

}  // namespace separation
