// Convolutions as matrix products over patch columns, read in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "conv_kernel.hpp"
#include "scratch.hpp"
#include "separation/kernel_team.hpp"
#include "separation/weights.hpp"

namespace separation {

enum class activation { none, gelu };

// Positions per task of a product over `positions` columns, on the threads
// that for_each_task splits over now: the kernel's block, or half of it when
// the round then ends sooner (1,344 columns on four threads: 14 blocks leave
// two threads waiting for the last two, 28 halves end together). Outputs do
// not depend on how positions are grouped.
int64_t task_block_positions(int64_t positions);

// out(:, p) = act(bias + W * patch(p)) for every output position p, where the
// patch of p stacks, tap after tap, the `cin` contiguous input values that
// source(p, k) points to (nullptr stands for zeros). W has cout rows and
// taps * cin columns, column k * cin + c for tap k and input channel c.
// destination(p) points to the outputs of position p: cout contiguous values,
// or cout / 2 for glu. The patches are never copied: the kernel reads them
// where they lie.
template <class Source, class Destination>
void patch_conv(const packed_conv& packed, int64_t cin, int taps, int64_t positions,
                Source&& source, Destination&& destination, conv_finish finish) {
    work_buffer zeros(cin);
    std::fill_n(zeros.data(), cin, 0.0f);
    // Blocks of positions are independent: on a kernel team each thread takes
    // whole blocks, with tables of its own.
    const int64_t table = task_block_positions(positions);
    for_each_task((positions + table - 1) / table, [&](int64_t block) {
        const int64_t p0 = block * table;
        const int64_t count = std::min(table, positions - p0);
        const int64_t padded = conv_padded_positions(count);
        std::vector<const float*> sources(static_cast<size_t>(padded * taps));
        float* destinations[conv_block_positions];
        for (int64_t j = 0; j < padded; ++j) {
            for (int k = 0; k < taps; ++k) {
                const float* src = j < count ? source(p0 + j, k) : nullptr;
                sources[static_cast<size_t>(j * taps + k)] = src != nullptr ? src : zeros.data();
            }
        }
        for (int64_t j = 0; j < count; ++j) {
            destinations[j] = destination(p0 + j);
        }
        conv_positions(packed, cin, taps, count, sources.data(), destinations, finish);
    });
}

template <class Source, class Destination>
void patch_conv(const Eigen::Ref<const matrix>& weights, const float* bias, int64_t cin, int taps,
                int64_t positions, Source&& source, Destination&& destination, conv_finish finish,
                kernel_set set = active_kernels()) {
    patch_conv(pack_conv(weights, bias, set), cin, taps, positions, source, destination, finish);
}

template <class Source, class Destination>
void gemm_conv(const packed_conv& weights, int64_t cin, int taps, int64_t positions,
               Source&& source, Destination&& destination, activation act) {
    patch_conv(weights, cin, taps, positions, source, destination,
               act == activation::gelu ? conv_finish::gelu : conv_finish::store);
}

// The weights of a (cout, cin, taps) convolution tensor in gemm_conv order
// (column k * cin + c for tap k and input channel c), packed.
packed_conv pack_conv_taps(const tensor3d& weight, const float* bias);
// The same for a (cout, cin, height, width) tensor: tap a * width + b is
// the tensor's (a, b).
packed_conv pack_conv_taps(const tensor4d& weight, const float* bias);

// finish(bias + W * column) for `positions` contiguous columns of `cin`
// values, with W packed by pack_conv; column p's outputs go to out + p *
// out_stride (rows values, half of them for glu). The product of the 1x1
// convolutions and of the transformer's linear layers.
void dense_columns(const packed_conv& weights, const float* in, int64_t cin, int64_t positions,
                   float* out, int64_t out_stride, conv_finish finish);

// 1x1 convolution of `positions` contiguous columns of `cin` values:
// out = weight(:, :, 0) * in + bias, with weight (cout, cin, 1).
void pointwise_conv(const tensor3d& weight, const tensor1d& bias, const float* in,
                    int64_t positions, float* out);

// pointwise_conv with 2C output channels followed by a GLU over them: out(c,
// p) = y(c, p) * sigmoid(y(C + c, p)), C x positions values. The doubled
// product only ever exists for one block of positions.
void pointwise_conv_glu(const tensor3d& weight, const tensor1d& bias, const float* in,
                        int64_t positions, float* out);

// gemm_conv with 2C output channels followed by the same GLU; out holds C
// values per position. The doubled outputs only ever exist for one block of
// positions.
template <class Source>
void gemm_conv_glu(const packed_conv& weights, int64_t cin, int taps, int64_t positions,
                   Source&& source, float* out) {
    const int64_t half = weights.rows / 2;
    patch_conv(
        weights, cin, taps, positions, source, [&](int64_t p) { return out + half * p; },
        conv_finish::glu);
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
