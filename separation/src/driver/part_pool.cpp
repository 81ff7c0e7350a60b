// The worker threads that run the parts of a separation's segments.
#include "part_pool.hpp"

#include <algorithm>
#include <utility>

namespace separation {

namespace {

thread_local part_pool* running_pool = nullptr;

}  // namespace

part_pool::part_pool(int slots) : slots_(std::max(slots, 1)), free_slots_(slots_) {
    threads_.reserve(static_cast<std::size_t>(slots_));
    for (int i = 0; i < slots_; ++i) {
        scratch_.push_back(std::make_unique<visitor_scratch>());
    }
    try {
        for (int i = 0; i < slots_; ++i) {
            threads_.emplace_back(
                [this, scratch = scratch_[static_cast<std::size_t>(i)].get()] { work(*scratch); });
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
        if (front_may_start()) {
            dismiss_visitors();
        }
    }
    changed_.notify_all();
}

int64_t part_pool::visits() const {
    const std::lock_guard lock(mutex_);
    return visits_;
}

part_pool* part_pool::running() {
    return running_pool;
}

void part_pool::open_to_visits(kernel_team& team) {
    {
        const std::lock_guard lock(mutex_);
        open_.push_back(&team);
    }
    changed_.notify_all();
}

void part_pool::close_to_visits(kernel_team& team) {
    {
        const std::lock_guard lock(mutex_);
        std::erase(open_, &team);
    }
    // Visitors admitted before the erase are sent back; no later one comes.
    team.dismiss_visitors_and_wait();
}

bool part_pool::front_may_start() const {
    return !queue_.empty() && queue_.front().cost <= free_slots_;
}

void part_pool::dismiss_visitors() {
    for (kernel_team* team : open_) {
        team->dismiss_visitors();
    }
}

bool part_pool::visit_a_team(std::unique_lock<std::mutex>& lock, visitor_scratch& scratch) {
    // The team opened first: its chunk began first, so it is likely the one
    // closest to its end. Helpers gather on it, its part ends sooner and the
    // driver merges it while the others still run; were they spread evenly,
    // the last parts would all end together and leave their merges to the end.
    const auto target = open_.begin();
    if (target == open_.end()) {
        return false;
    }
    ++visits_;
    // Admitted under this lock, which the visit releases until it ends.
    (*target)->visit(scratch, lock);
    return true;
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

void part_pool::work(visitor_scratch& scratch) {
    running_pool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        // First come, first served: a task that needs more slots than are free
        // holds back the ones behind it, which keeps a segment's parts together.
        // Until one may start, the thread helps a running task that lets it.
        while (!stopping_ && !front_may_start()) {
            if (!queue_.empty()) {
                seen_held_back_ = submitted_;
            }
            if (!visit_a_team(lock, scratch)) {
                changed_.wait(lock);
            }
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
        if (front_may_start()) {
            dismiss_visitors();
        }
        changed_.notify_all();
    }
}

open_for_visits::open_for_visits(kernel_team* team)
    : pool_(team != nullptr ? part_pool::running() : nullptr), team_(team) {
    if (pool_ != nullptr) {
        pool_->open_to_visits(*team_);
    }
}

open_for_visits::~open_for_visits() {
    if (pool_ != nullptr) {
        pool_->close_to_visits(*team_);
    }
}

}  // namespace separation
