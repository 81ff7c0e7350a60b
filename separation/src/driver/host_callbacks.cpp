/*
 * Adapts the host's C callbacks to the engine: interleaved samples come in through a shared
 * scratch buffer and are split into the two rows of a block, worker progress goes out as debug log
 * lines, and cancellation is polled as a plain yes or no.
 */
#include "host_callbacks.hpp"

#include <cstdio>
#include <utility>

#include "separation/log.hpp"

namespace separation {

host_frame_reader::host_frame_reader(ReadFramesCallback read, void* user, uint64_t total_frames,
                                     std::vector<float>& scratch)
    : read_(read), user_(user), total_frames_(total_frames), scratch_(scratch) {}

bool host_frame_reader::operator()(int32_t start, int32_t count, stereo_block& block) const {
    // Widened first, so that adding two 32-bit values cannot overflow.
    const int64_t end = static_cast<int64_t>(start) + static_cast<int64_t>(count);
    if (static_cast<uint64_t>(end) > total_frames_) {
        return false;
    }
    // The vector keeps its capacity between reads. Because the buffer is shared, two reads over it
    // must not overlap in time.
    scratch_.resize(2 * static_cast<std::size_t>(count));
    if (read_(user_, static_cast<uint64_t>(static_cast<int64_t>(start)),
              static_cast<uint64_t>(static_cast<int64_t>(count)), scratch_.data()) == 0) {
        return false;
    }
    // Frame 3, for example, takes its left sample from index 6 and its right one from index 7.
    for (int32_t i = 0; i < count; ++i) {
        block(0, i) = scratch_[2 * static_cast<std::size_t>(i)];
        block(1, i) = scratch_[2 * static_cast<std::size_t>(i) + 1];
    }
    return true;
}

thread_progress_printer::thread_progress_printer(int index, std::string line_prefix)
    : index_(index), line_prefix_(std::move(line_prefix)) {}

void thread_progress_printer::operator()(float fraction, const std::string& message) const {
    // One line per stage of every chunk: detail for debugging, not for a
    // normal run's log, so the text is only made when it will be kept.
    if (!log_enabled(log_level::debug)) {
        return;
    }
    const float percent = fraction * 100.0f;
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", static_cast<double>(percent));
    log_line(log_level::debug,
             line_prefix_ + "[THREAD " + std::to_string(index_) + "] (" + number + "%) " + message);
}

bool poll_cancel(CancelCallback cancel, void* user) {
    return cancel != nullptr && cancel(user) != 0;
}

}  // namespace separation
