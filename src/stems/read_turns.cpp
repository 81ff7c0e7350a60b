// Turns among block reads: a counter of readers under a lock, and a wait for a free turn.

#include "read_turns.h"

#include <algorithm>
#include <utility>

namespace tw::app {

ReadTurns::Turn ReadTurns::take() {
    std::function<void()> hold;
    {
        std::unique_lock lock(lock_);
        ++counts_.waiting;
        freed_.wait(lock, [this] { return counts_.reading < at_once_; });
        --counts_.waiting;
        ++counts_.reading;
        counts_.most_reading = std::max(counts_.most_reading, counts_.reading);
        hold = hold_;
    }
    Turn turn(*this);
    if (hold) hold();
    return turn;
}

void ReadTurns::give_back() {
    {
        std::lock_guard lock(lock_);
        --counts_.reading;
    }
    freed_.notify_one();
}

ReadTurns::Counts ReadTurns::counts() const {
    std::lock_guard lock(lock_);
    return counts_;
}

void ReadTurns::hold_each_turn(std::function<void()> hold) {
    std::lock_guard lock(lock_);
    hold_ = std::move(hold);
}

ReadTurns& peak_read_turns() {
    // Each read holds a block of frames; four at once bound what the thumbnails cost together.
    static ReadTurns turns(4);
    return turns;
}

}  // namespace tw::app
