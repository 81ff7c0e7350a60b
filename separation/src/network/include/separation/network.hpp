// The network's forward pass over one chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "separation/buffers.hpp"
#include "separation/weights.hpp"

namespace separation {

// Progress callable handed by value down the pass: a fraction and a text.
using progress_fn = std::function<void(float, const std::string&)>;

// Optional view of the pass's intermediate tensors, for tests and tools: the
// stage name, the tensor's values (first axis fastest) and its extents.
using stage_observer =
    std::function<void(std::string_view stage, const float* data, std::span<const int64_t> dims)>;

class branch_helper;

// Runs the network on buffers.mix (2 x 343,980) and writes buffers.targets
// (S x 2 x 343,980). Raises network_error or std::bad_alloc on failure. With a
// helper, the time branch runs on it beside the frequency branch; the result
// is the same to the bit, and progress and the observer are called on the
// calling thread in the same order either way. The same holds for a
// kernel_team made current on the calling thread (kernel_team_scope): the
// products and the row-wise loops then split their work over it.
void infer_chunk(const demucs_weights& weights, chunk_buffers& buffers, stft_buffers& stft_work,
                 progress_fn progress, float progress_base, float progress_span,
                 const stage_observer* observe = nullptr, branch_helper* helper = nullptr);

}  // namespace separation
