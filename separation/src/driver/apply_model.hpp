// Applying the fixed-size network to a block of any length: normalisation, one
// random lead of silence, and overlapping chunks blended with triangular
// weights.
#pragma once

#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "blocks.hpp"
#include "chunk_network.hpp"
#include "separation/buffers.hpp"
#include "stem_models/model_chunk.hpp"

namespace separation {

inline constexpr int chunk_stride = stem_models::kChunkStride;
inline constexpr int weight_ramp = chunk_samples_in_use / 2;
inline constexpr int max_shift = 22050;  // half a second

// What one block's inference works in: the network session (its chunk work
// buffers, and the helper threads of its chunks), the shifted block and the
// chunks' weight sums. Kept from block to block, it is written again before
// every read, so a block's stems do not depend on what ran in it before.
struct block_workspace {
    std::unique_ptr<chunk_session> session;
    int session_spares = -1;  // the spare threads the session was opened with
    std::vector<float> window;
    std::vector<float> weight_sum;
};

// The workspaces of one separation's blocks: a block takes one (kept or new)
// and puts it back when done, so the parts of later segments reuse the pages
// of earlier ones instead of making and first touching them again. At most as
// many exist as blocks ran at once.
class workspace_shelf {
public:
    // A kept workspace, preferably one whose session has `spare_threads`
    // helpers (another one's session is replaced by the block); else a new one.
    std::unique_ptr<block_workspace> take(int spare_threads);
    void put(std::unique_ptr<block_workspace> workspace);
    std::size_t idle_count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<block_workspace>> idle_;
};

class block_recycler;

// The network a block runs through and where its random shift comes from.
struct block_inference {
    const chunk_network& network;
    const shift_source& draw_shift;
    int spare_threads = 0;  // more threads each chunk may use beside the caller's
    // Where the block's workspace comes from; none: made for the block alone.
    workspace_shelf* shelf = nullptr;
    // Where the block's stems come from; none: made for the block alone.
    block_recycler* recycler = nullptr;
};

// The columns [begin, end) of a block whose stems the caller keeps. Chunks
// that hold none of them are not run: their stems would only be dropped.
struct kept_columns {
    Eigen::Index begin = 0;
    Eigen::Index end = std::numeric_limits<Eigen::Index>::max();
};

// Separates a block of 2 x n (n >= 1) into S x 2 x n stems: the block is
// shifted and scaled by the mean and standard deviation of its mono reference,
// separated, and every stem scaled back. The stems of columns outside `kept`
// may be left unseparated.
stem_block infer_normalized(const block_inference& inference, stereo_view block,
                            progress_fn progress, kept_columns kept = {});

// Puts a random lead of silence (1 to 22,050 frames) before the block,
// separates it and cuts the result back into line with the block.
stem_block apply_model_shift(const block_inference& inference, stereo_view mix,
                             const progress_fn& progress, kept_columns kept = {});

// Cuts the block into chunks of 343,980 frames every 257,985 frames, runs each
// through the network and blends them with triangular weights. A chunk that
// holds no kept column is skipped and its columns come back as zeros.
stem_block apply_model_split(const chunk_network& network, stereo_view mix,
                             const progress_fn& progress, kept_columns kept = {},
                             int spare_threads = 0);

// Copies source into the middle of padded (2 x (n + total_pad)) with zero
// columns around it, the odd one on the right; returns the left and right widths.
std::pair<int, int> pad_centered(Eigen::MatrixXf& padded, stereo_view source, int total_pad);

// The blending weight of a chunk: rises from 1/171,990 to 1 and falls back.
std::vector<float> make_chunk_weight();
// The same weight, made once per process.
const std::vector<float>& chunk_weight();

}  // namespace separation
