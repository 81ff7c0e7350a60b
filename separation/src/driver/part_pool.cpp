// The worker threads that run the parts of a separation's segments.
#include "part_pool.hpp"

#include <algorithm>
#include <utility>

namespace separation {

part_pool::part_pool(int slots) : slots_(std::max(slots, 1)), free_slots_(slots_) {
    threads_.reserve(static_cast<std::size_t>(slots_));
    try {
        for (int i = 0; i < slots_; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    } catch (...) {
        // A thread that cannot start: the started ones end before the error
        // (std::system_error) passes on.
        stop_and_join();
        throw;
    }
}

part_pool::~part_pool() {
    stop_and_join();
}

void part_pool::stop_and_join() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void part_pool::submit(int cost, std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({std::clamp(cost, 1, slots_), std::move(task)});
        ++submitted_;
    }
    changed_.notify_all();
}

int64_t part_pool::started() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

int part_pool::most_slots_in_use() const {
    const std::lock_guard lock(mutex_);
    return most_in_use_;
}

int64_t part_pool::submissions_seen_held_back() const {
    const std::lock_guard lock(mutex_);
    return seen_held_back_;
}

void part_pool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // First come, first served: a task that needs more slots than are free
        // holds back the ones behind it, which keeps a segment's parts together.
        while (!stopping_ && !(!queue_.empty() && queue_.front().cost <= free_slots_)) {
            if (!queue_.empty()) {
                seen_held_back_ = submitted_;
            }
            changed_.wait(lock);
        }
        if (stopping_) {
            return;
        }
        queued next = std::move(queue_.front());
        queue_.pop_front();
        free_slots_ -= next.cost;
        ++started_;
        most_in_use_ = std::max(most_in_use_, slots_ - free_slots_);
        lock.unlock();
        // Another thread may start the next task while this one runs.
        changed_.notify_all();
        next.task();
        next.task = nullptr;
        lock.lock();
        free_slots_ += next.cost;
        changed_.notify_all();
    }
}

}  // namespace separation
