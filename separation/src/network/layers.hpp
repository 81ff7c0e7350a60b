// Encoder, decoder and residual-branch layers of both branches.
#pragma once

#include <functional>
#include <optional>

#include "ops.hpp"
#include "scratch.hpp"
#include "separation/weights.hpp"
#include "stage_tensor.hpp"

namespace separation {

// A copy of a whole stage (megabytes), made by spans on the calling thread's
// kernel team: on the calling thread alone it left the team waiting.
inline stage_tensor copy_on_team(const stage_tensor& t) {
    stage_tensor copy(t.dimension(0), t.dimension(1), t.dimension(2));
    copy_floats(t.data(), t.size(), copy.data());
    return copy;
}

// Residual branch of an encoder or decoder layer, in place on a channel-first
// tensor y (C, rows, T); every row is an independent sequence along T. y ends
// with extents (C, rows, length); `y` must hold room for C x rows x
// max(T, length) values.
void dconv_branch(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                  int64_t steps, int branch, int role, int level, int64_t length);

// The residual branch of a frequency tensor whose rows keep their length (the
// frequency layers'), row by row; row_done(n, row, stride) is called on the
// thread that ran row n's branch as soon as it has ended, with the row's
// columns (column t at row + stride * t) where the branch worked on them, in
// cache; what it writes there is the row's output (on a kernel team, rows run
// side by side).
using row_fn = std::function<void(int64_t, float*, int64_t)>;
void dconv_branch_by_row(const demucs_weights& weights, float* y, int64_t channels, int64_t rows,
                         int64_t steps, int branch, int role, int level, const row_fn& row_done);

// dconv_branch on a single row (the time layers'), calling
// columns_done(first, count) on the thread that has just written the
// branch's output columns [first, first + count), while they are still in
// cache (on a kernel team, blocks of columns run side by side).
void dconv_single_row_then(const demucs_weights& weights, float* y, int64_t channels, int64_t steps,
                           int branch, int role, int level, int64_t length,
                           const std::function<void(int64_t, int64_t)>& columns_done);

// Adds a decoder's skip connection to its input, in place (a tensor3d or a
// stage_tensor).
template <class Tensor>
void add_skip(Tensor& input, const Tensor& skip) {
    for_each_span(input.size(), [&](int64_t begin, int64_t end) {
        Eigen::Map<Eigen::ArrayXf>(input.data() + begin, end - begin) +=
            Eigen::Map<const Eigen::ArrayXf>(skip.data() + begin, end - begin);
    });
}

// Working memory of a layer: the storage of `spent`, a tensor no longer
// needed, when it holds `count` values, else a work buffer. A spent tensor is
// released with it (at once when too small). The decoders' working values have the shape of their
// skip connection, which is spent once added: reusing its pages spares a
// fresh block as large as the level (33 MB at the first) per call.
template <class Tensor>
class reused_storage {
public:
    reused_storage(int64_t count, Tensor* spent)
        : spent_(spent != nullptr && spent->size() >= count ? spent : nullptr) {
        if (spent_ == nullptr) {
            if (spent != nullptr) {
                *spent = Tensor();  // too small: released at once
            }
            own_.emplace(count);
        }
    }
    ~reused_storage() {
        if (spent_ != nullptr) {
            *spent_ = Tensor();
        }
    }
    reused_storage(const reused_storage&) = delete;
    reused_storage& operator=(const reused_storage&) = delete;

    float* data() { return spent_ != nullptr ? spent_->data() : own_->data(); }

private:
    Tensor* spent_;
    std::optional<work_buffer> own_;
};

// Frequency branch, tensors (channels, frequency rows, frames), its outputs
// over blocks the engine may keep from chunk to chunk. The decoder's
// `_summed` form takes input + skip already added (add_skip); it leaves the
// summed tensor to its caller, who replaces it with the output (releasing it
// sooner, before the output is made, changed no measured peak). `spent`
// (optional) is the skip, whose storage then holds the layer's working values.
// With `add_embedding` (the first level's, whose 512 rows the embedding
// covers), the output gains twice the frequency embedding of its row, e + e,
// as the chunk's pass adds it after the layer.
void freq_encoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, bool add_embedding = false);
void freq_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip);
void freq_decoder_layer_summed(const demucs_weights& weights, int layer, stage_tensor& summed,
                               stage_tensor& output, stage_tensor* spent = nullptr);

// Time branch, tensors (1, channels, samples), over blocks of the chunk's
// pool like the frequency branch's.
void time_encoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output);
void time_decoder_layer(const demucs_weights& weights, int layer, const stage_tensor& input,
                        stage_tensor& output, const stage_tensor& skip);
void time_decoder_layer_summed(const demucs_weights& weights, int layer, stage_tensor& summed,
                               stage_tensor& output, stage_tensor* spent = nullptr);

}  // namespace separation
