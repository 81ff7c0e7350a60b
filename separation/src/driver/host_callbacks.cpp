#include "host_callbacks.hpp"

#include <iostream>
#include <utility>

namespace separation {

host_frame_reader::host_frame_reader(ReadFramesCallback read, void* user, uint64_t total_frames,
                                     std::vector<float>& scratch)
    : read_(read), user_(user), total_frames_(total_frames), scratch_(scratch) {}

bool host_frame_reader::operator()(int32_t start, int32_t count, stereo_block& block) const {
    const int64_t end = static_cast<int64_t>(start) + static_cast<int64_t>(count);
    if (static_cast<uint64_t>(end) > total_frames_) {
        return false;
    }
    scratch_.resize(2 * static_cast<std::size_t>(count));
    if (read_(user_, static_cast<uint64_t>(static_cast<int64_t>(start)),
              static_cast<uint64_t>(static_cast<int64_t>(count)), scratch_.data()) == 0) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        block(0, i) = scratch_[2 * static_cast<std::size_t>(i)];
        block(1, i) = scratch_[2 * static_cast<std::size_t>(i) + 1];
    }
    return true;
}

thread_progress_printer::thread_progress_printer(int index, std::string line_prefix)
    : index_(index), line_prefix_(std::move(line_prefix)) {}

void thread_progress_printer::operator()(float fraction, const std::string& message) const {
    const float percent = fraction * 100.0f;
    std::cout << line_prefix_ << "[THREAD " << index_ << "] (" << percent << "%) " << message
              << std::endl;
}

bool poll_cancel(CancelCallback cancel, void* user) {
    return cancel != nullptr && cancel(user) != 0;
}

}  // namespace separation
