// Worker threads shared by the parts of consecutive segments, so that a
// segment's parts start as soon as threads come free.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "separation/kernel_team.hpp"

namespace separation {

// A fixed number of thread slots and one thread per slot. A task asks for
// `cost` slots (itself and the helper threads it will start) and runs once
// every earlier task has started and that many slots are free, so the tasks
// in flight never ask for more threads than the pool has.
class part_pool {
public:
    // Raises std::system_error, after the threads already started have
    // ended, when a thread cannot start.
    explicit part_pool(int slots);
    // Tasks not yet started are dropped; the running ones are waited for.
    ~part_pool();
    part_pool(const part_pool&) = delete;
    part_pool& operator=(const part_pool&) = delete;

    int slots() const { return slots_; }

    // `task` must not throw; a cost outside 1 .. slots() is clamped to it.
    void submit(int cost, std::function<void()> task);

    // Tasks started so far, and the most slots ever in use at once.
    int64_t started() const;
    int most_slots_in_use() const;
    // How many submissions a thread had seen when it last went to wait although
    // tasks were queued (the first did not fit): once this reaches the number
    // submitted, a free thread has looked at every queued task and held back.
    int64_t submissions_seen_held_back() const;
    // Visits threads paid to running tasks' teams so far.
    int64_t visits() const;

    // The pool whose task runs on the calling thread; null elsewhere.
    static part_pool* running();
    // Lets idle threads take tasks of `team`'s rounds until close_to_visits.
    void open_to_visits(kernel_team& team);
    // Ends the visits to `team`; returns once every visitor has left it.
    void close_to_visits(kernel_team& team);

private:
    struct queued {
        int cost;
        std::function<void()> task;
    };
    void work(visitor_scratch& scratch);
    void stop_and_join();
    bool front_may_start() const;
    void dismiss_visitors();
    // Visits the team opened first, if any; false when none is open.
    bool visit_a_team(std::unique_lock<std::mutex>& lock, visitor_scratch& scratch);

    const int slots_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<queued> queue_;
    int free_slots_;
    bool stopping_ = false;
    int64_t started_ = 0;
    int64_t submitted_ = 0;
    int64_t seen_held_back_ = 0;
    int most_in_use_ = 0;
    int64_t visits_ = 0;
    std::vector<kernel_team*> open_;  // in the order they were opened
    std::vector<std::unique_ptr<visitor_scratch>> scratch_;
    std::vector<std::thread> threads_;
};

// While alive, the pool running the calling thread's task (if any) lets its
// idle threads help `team` (null: nothing happens).
class open_for_visits {
public:
    explicit open_for_visits(kernel_team* team);
    ~open_for_visits();
    open_for_visits(const open_for_visits&) = delete;
    open_for_visits& operator=(const open_for_visits&) = delete;

private:
    part_pool* pool_;
    kernel_team* team_;
};

}  // namespace separation
