/*
 * Blends overlapping segments into one stereo signal per stem and streams the finished part out.
 * Element 0 of the sums stands for absolute frame window_start_, and the stems and channels share
 * one weight vector. The window must be grown over a segment's frames before they are added, or
 * they are dropped. A flush divides the sums by the weights, writes the result and moves
 * window_start_ forward.
 */
#include "segment_window.hpp"

#include <algorithm>

namespace separation {

segment_window::segment_window(int stems)
    : sum_left_(static_cast<std::size_t>(stems)), sum_right_(static_cast<std::size_t>(stems)) {}

void segment_window::grow(int32_t frames) {
    if (frames <= size()) {
        return;
    }
    const auto length = static_cast<std::size_t>(frames);
    weight_sum_.resize(length, 0.0f);
    for (std::size_t s = 0; s < sum_left_.size(); ++s) {
        sum_left_[s].resize(length, 0.0f);
        sum_right_[s].resize(length, 0.0f);
    }
}

void segment_window::reserve(int32_t frames) {
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    const auto length = static_cast<std::size_t>(std::max(frames, 0));
    weight_sum_.reserve(length);
    for (std::size_t s = 0; s < sum_left_.size(); ++s) {
        sum_left_[s].reserve(length);
        sum_right_[s].reserve(length);
    }
    interleaved_.reserve(2 * length);
}

void segment_window::add(int32_t frame, float weight, const stem_block& result, Eigen::Index j) {
    // Widened to 64 bits so the subtraction cannot overflow. With the window starting at 1000,
    // frame 1003 lands at index 3.
    const int64_t k = static_cast<int64_t>(frame) - window_start_;
    if (k < 0 || k >= size()) {
        return;
    }
    for (std::size_t s = 0; s < sum_left_.size(); ++s) {
        const auto source = static_cast<Eigen::Index>(s);
        sum_left_[s][k] += weight * result(source, 0, j);
        sum_right_[s][k] += weight * result(source, 1, j);
    }
    weight_sum_[k] += weight;
}

void segment_window::add_column(int32_t frame, float weight, const float* values) {
    const int64_t k = static_cast<int64_t>(frame) - window_start_;
    if (k < 0 || k >= size()) {
        return;
    }
    for (std::size_t s = 0; s < sum_left_.size(); ++s) {
        sum_left_[s][k] += weight * values[2 * s];
        sum_right_[s][k] += weight * values[2 * s + 1];
    }
    weight_sum_[k] += weight;
}

bool segment_window::flush(int32_t up_to, std::vector<stem_output>& outputs) {
    // up_to must not pass start() + size(), since the loops below read count elements of the sums.
    const int32_t count = up_to - window_start_;
    if (count <= 0) {
        return true;
    }
    interleaved_.resize(2 * static_cast<std::size_t>(count));
    for (std::size_t s = 0; s < outputs.size(); ++s) {
        for (int32_t j = 0; j < count; ++j) {
            // A weighted mean: 0.4 at weight 0.25 and 0.8 at weight 0.75 sum to 0.7 over a weight
            // of 1. A frame with no weight comes out silent instead of dividing by zero.
            const float reciprocal = weight_sum_[j] > 0.0f ? 1.0f / weight_sum_[j] : 0.0f;
            interleaved_[2 * j] = reciprocal * sum_left_[s][j];
            interleaved_[2 * j + 1] = reciprocal * sum_right_[s][j];
        }
        // Samples go out as little-endian IEEE floats, the machine's own order.
        outputs[s].stream.write(reinterpret_cast<const char*>(interleaved_.data()),
                                static_cast<std::streamsize>(interleaved_.size() * sizeof(float)));
        outputs[s].frames_written += static_cast<uint64_t>(count);
        if (outputs[s].stream.fail()) {
            return false;
        }
    }
    // Dropped only once the stems are written, because the early return above must leave the sums
    // whole. What remains shifts down, so index 0 becomes frame up_to.
    weight_sum_.erase(weight_sum_.begin(), weight_sum_.begin() + count);
    for (std::size_t s = 0; s < sum_left_.size(); ++s) {
        sum_left_[s].erase(sum_left_[s].begin(), sum_left_[s].begin() + count);
        sum_right_[s].erase(sum_right_[s].begin(), sum_right_[s].begin() + count);
    }
    window_start_ = up_to;
    return true;
}

}  // namespace separation
