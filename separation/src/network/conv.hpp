// Convolutions as dense matrix products over blocks of patch columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ops.hpp"
#include "scratch.hpp"
#include "separation/weights.hpp"

namespace separation {

enum class activation { none, gelu };

// out(:, p) = act(bias + W * patch(p)) for every output position p, where the
// patch of p stacks, tap after tap, the `cin` contiguous input values that
// source(p, k) points to (nullptr stands for zeros). W has cout rows and
// taps * cin columns, column k * cin + c for tap k and input channel c.
// destination(p) points to the cout contiguous outputs of position p.
// Positions per product in gemm_conv for a patch depth of `depth` values.
inline int64_t gemm_conv_block(int64_t depth, int64_t positions) {
    // Wide blocks: the product kernel repacks the weights once per block.
    return std::min(positions, std::clamp<int64_t>((int64_t{1} << 22) / depth, 1024, 8192));
}

template <class Source, class Destination>
void gemm_conv(const matrix& weights, const float* bias, int64_t cin, int taps, int64_t positions,
               Source&& source, Destination&& destination, activation act) {
    const int64_t depth = cin * taps;
    const int64_t cout = weights.rows();
    const int64_t block = gemm_conv_block(depth, positions);
    // Few output channels make a poor left operand for the product kernel;
    // those convolutions compute the transposed product instead.
    const bool transposed = cout < 24;
    work_buffer patch_memory(depth * block), product_memory(cout * block);
    Eigen::Map<matrix> patch(patch_memory.data(), depth, block);
    Eigen::Map<matrix> product(product_memory.data(), transposed ? block : cout,
                               transposed ? cout : block);
    const Eigen::Map<const vector> bias_vector(bias, cout);
    for (int64_t p0 = 0; p0 < positions; p0 += block) {
        const int64_t count = std::min(block, positions - p0);
        for (int64_t j = 0; j < count; ++j) {
            float* column = patch.data() + j * depth;
            for (int k = 0; k < taps; ++k) {
                const float* src = source(p0 + j, k);
                if (src != nullptr) {
                    std::memcpy(column + k * cin, src, static_cast<size_t>(cin) * sizeof(float));
                } else {
                    std::memset(column + k * cin, 0, static_cast<size_t>(cin) * sizeof(float));
                }
            }
        }
        if (transposed) {
            // Starting from the bias saves the product's own clearing pass.
            auto y = product.topRows(count);
            y.rowwise() = bias_vector.transpose();
            y.noalias() += patch.leftCols(count).transpose() * weights.transpose();
            for (int64_t o = 0; o < cout; ++o) {
                if (act == activation::gelu) {
                    gelu_in_place(y.col(o).data(), count);
                }
            }
            for (int64_t j = 0; j < count; ++j) {
                float* dst = destination(p0 + j);
                for (int64_t o = 0; o < cout; ++o) {
                    dst[o] = y(j, o);
                }
            }
        } else {
            auto y = product.leftCols(count);
            y.colwise() = bias_vector;
            y.noalias() += weights * patch.leftCols(count);
            if (act == activation::gelu) {
                gelu_in_place(y.data(), y.size());
            }
            for (int64_t j = 0; j < count; ++j) {
                std::memcpy(destination(p0 + j), y.data() + j * cout,
                            static_cast<size_t>(cout) * sizeof(float));
            }
        }
    }
}

// Weight matrix of a (cout, cin, taps) convolution weight in gemm_conv order.
matrix conv_weight_matrix(const tensor3d& weight);

// 1x1 convolution of `positions` contiguous columns of `cin` values:
// out = weight(:, :, 0) * in + bias, with weight (cout, cin, 1).
void pointwise_conv(const tensor3d& weight, const tensor1d& bias, const float* in,
                    int64_t positions, float* out);

// pointwise_conv with 2C output channels followed by a GLU over them: out(c,
// p) = y(c, p) * sigmoid(y(C + c, p)), C x positions values. The doubled
// product only ever exists for one block of positions.
void pointwise_conv_glu(const tensor3d& weight, const tensor1d& bias, const float* in,
                        int64_t positions, float* out);

// gemm_conv with 2C output channels followed by the same GLU, one product
// block of positions at a time; out holds C values per position.
template <class Source>
void gemm_conv_glu(const matrix& weights, const float* bias, int64_t cin, int taps,
                   int64_t positions, Source&& source, float* out) {
    const int64_t wide = weights.rows();
    const int64_t block = gemm_conv_block(cin * taps, positions);
    work_buffer product(wide * block);
    for (int64_t p0 = 0; p0 < positions; p0 += block) {
        const int64_t count = std::min(block, positions - p0);
        gemm_conv(
            weights, bias, cin, taps, count, [&](int64_t p, int k) { return source(p0 + p, k); },
            [&](int64_t p) { return product.data() + wide * p; }, activation::none);
        const int64_t dims[3] = {wide, count, 1};
        glu_into(product.data(), dims, 0, out + (wide / 2) * p0);
    }
}

// Convolution along axis 1 of a channel-first (cin, rows, frames) tensor with
// 8 taps, stride 4 and 2 leading zeros; output (cout, out_rows, frames).
void conv_k8_s4(const tensor3d& weight, const tensor1d& bias, const float* in, int64_t cin,
                int64_t rows, int64_t frames, float* out, int64_t out_rows, activation act);

// Transposed convolution along axis 1 with 8 taps and stride 4, of which the
// output rows 2 ... 2 + out_rows - 1 are kept. `weight` is laid out
// (cin, cout, 8) (trailing unit axes allowed); output (cout, out_rows, frames).
void conv_tr_k8_s4(const float* weight, int64_t cout, const tensor1d& bias, const float* in,
                   int64_t cin, int64_t rows, int64_t frames, float* out, int64_t out_rows,
                   activation act);

// Time-axis convolution of a channel-first (cin, rows, steps) tensor with 3
// taps at dilation 1 or 2 (zero padding equal to the dilation) or 1 tap; every
// row is its own sequence. Writes (cout, rows, out_steps); steps from `steps`
// on are zero.
void conv1d(const tensor3d& weight, const tensor1d& bias, const float* x, int64_t rows,
            int64_t steps, int dilation, float* out, int64_t out_steps);

}  // namespace separation
