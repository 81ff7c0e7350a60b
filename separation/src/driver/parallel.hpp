// Splitting one block over worker threads: consecutive parts with 0.75 s of
// neighbouring audio on each side, each separated on its own thread, blended
// back with position weights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apply_model.hpp"
#include "blocks.hpp"

namespace separation {

class block_recycler;

inline constexpr int part_overlap = 33075;
inline constexpr int max_worker_threads = 16;
inline constexpr int smallest_part = 2 * part_overlap;
inline constexpr int smallest_last_part = part_overlap;

// How many parts (and threads) a block of `frames` is split over: the largest
// viable count not above the request (clamped to 1 .. 16).
int32_t choose_thread_count(int32_t frames, int32_t requested);
bool split_is_viable(int32_t frames, int32_t parts);
int32_t part_length(int32_t frames, int32_t parts);

// Threads left for each part's chunks beside the part's own when `requested`
// threads run `parts` parts (the calling thread counts as the only part's own).
int32_t spare_threads_per_part(int32_t requested, int32_t parts);

// The parts' inputs: own frames with part_overlap frames of context on each
// side (copies of frame 0 before the first part, zeros after the block's end).
std::vector<stereo_block> build_part_inputs(stereo_view block, int32_t parts,
                                            block_recycler* recycler = nullptr);

// The columns of part `part`'s input that merge_parts uses: all but the
// copies of frame 0 before the first part and the zeros after the block's end.
kept_columns part_kept_columns(int32_t frames, int32_t parts, int32_t part);

// The ramp of a part of length L: min(L - k, k + 1) scaled so its peak is 1.
std::vector<float> part_ramp(int32_t length);

// Weight of column m of a part: rising over the left context, flat up to
// column L, falling over the last `part_overlap` own frames and the right context.
float part_position_weight(const std::vector<float>& ramp, int32_t length, int32_t m);

// Blends the parts' stems (each S x 2 x (own + 2 * part_overlap)) into one
// S x 2 x frames stem block.
stem_block merge_parts(const std::vector<stem_block>& part_results, int32_t frames);

// Separates every part on a thread of its own and merges them. The first
// failure (lowest part index) is raised again on the calling thread once every
// worker has finished.
stem_block infer_parallel(const block_inference& inference, stereo_view block, int32_t parts,
                          const std::string& line_prefix);

}  // namespace separation
