// The per-stem accumulators of the segment driver: weighted sums of the
// overlapping segments' stems, streamed to the stem files once final.
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

#include "blocks.hpp"

namespace separation {

// One stem file and the number of frames in its data chunk so far.
struct stem_output {
    std::ofstream stream;
    uint64_t frames_written = 0;
};

class segment_window {
public:
    explicit segment_window(int stems);

    int32_t start() const { return window_start_; }
    int32_t size() const { return static_cast<int32_t>(weight_sum_.size()); }

    // Grows every vector to `frames` elements (new ones 0.0) when shorter.
    void grow(int32_t frames);

    // Makes room for windows of up to `frames` frames at once, so that growing to them
    // moves nothing to fresh memory (a vector grown past its room is copied whole).
    void reserve(int32_t frames);

    // Adds `weight` x result(s, c, j) for every stem to absolute frame `frame`.
    // Frames outside the window are skipped.
    void add(int32_t frame, float weight, const stem_block& result, Eigen::Index j);

    // The same for one merged column: stem s, channel c is values[s * 2 + c].
    void add_column(int32_t frame, float weight, const float* values);

    // Writes the frames from start() up to, not including, up_to to the stem
    // files and drops them from the window; false when a stream failed (the
    // window is then left as it was).
    bool flush(int32_t up_to, std::vector<stem_output>& outputs);

private:
    int32_t window_start_ = 0;
    std::vector<float> weight_sum_;
    std::vector<std::vector<float>> sum_left_;
    std::vector<std::vector<float>> sum_right_;
    std::vector<float> interleaved_;
};

}  // namespace separation
