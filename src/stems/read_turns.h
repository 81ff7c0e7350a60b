#pragma once
// Turns among reads that each hold a block of a file in memory: at most a fixed number run at
// once and the rest wait for a turn. The counts say how many wait and how many read now, and
// the most that ever read at once, so the limit can be seen, not only trusted.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tw::app {

class ReadTurns {
public:
    explicit ReadTurns(int at_once) : at_once_(at_once) {}
    ReadTurns(const ReadTurns&) = delete;
    ReadTurns& operator=(const ReadTurns&) = delete;

    // One read's turn, from when it is given until the value ends.
    class Turn {
    public:
        explicit Turn(ReadTurns& turns) : turns_(&turns) {}
        Turn(Turn&& other) noexcept : turns_(other.turns_) { other.turns_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (turns_) turns_->give_back();
        }

    private:
        ReadTurns* turns_;
    };

    // Waits for a free turn.
    [[nodiscard]] Turn take();

    struct Counts {
        int waiting = 0;       // asked for a turn and wait for one
        int reading = 0;       // hold a turn now
        int most_reading = 0;  // the most that ever held one at once
    };
    Counts counts() const;

    // Runs `hold` in every turn before its read: a test keeps reads in their turns this way,
    // so that all of them are under way together. Empty: nothing runs.
    void hold_each_turn(std::function<void()> hold);

private:
    void give_back();

    const int at_once_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    Counts counts_;
    std::function<void()> hold_;
};

// The turns of the stem thumbnails' peak reads: a page asks for one per stem at once.
ReadTurns& peak_read_turns();

}  // namespace tw::app
