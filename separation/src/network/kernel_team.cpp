// The helper threads of a kernel team: each waits for a round of tasks, takes
// indices until none is left, with its own working memory.
#include "separation/kernel_team.hpp"

#include <immintrin.h>

#include <chrono>
#include <ctime>

#include "scratch.hpp"

namespace separation {

namespace {

thread_local kernel_team* current_team = nullptr;
thread_local double* probe_seconds = nullptr;
thread_local bool in_split = false;

// How long a thread that ran out of tasks keeps checking for the next round
// (a helper) or for the round's end (the caller) before it sleeps. The rounds
// of a chunk follow one another within microseconds, and waking a sleeping
// thread costs tens of microseconds under a hypervisor, on the waker and on
// the woken; a chunk's serial steps between rounds are mostly shorter than this.
constexpr std::chrono::microseconds spin_limit{200};

// Calls done() until it holds or spin_limit has passed; whether it held.
template <class Done>
bool spin_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + spin_limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end) {
            return done();
        }
    }
}

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

kernel_team::kernel_team(int helpers, caller_share share) : share_(share) {
    for (int i = 0; i < helpers; ++i) {
        scratch_.push_back(std::make_unique<scratch_pool>());
        threads_.emplace_back([this, pool = scratch_.back().get()] { serve(pool); });
    }
}

visitor_scratch::visitor_scratch() : pool_(std::make_unique<scratch_pool>()) {}

visitor_scratch::~visitor_scratch() = default;

kernel_team::~kernel_team() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        published_round_.store(round_ + 1, std::memory_order_release);
        changed_.notify_all();
        changed_.wait(lock, [this] { return visitors_.load() == 0; });
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

int64_t kernel_team::visitor_tasks() const {
    const std::lock_guard lock(mutex_);
    return visitor_tasks_;
}

void kernel_team::visit(visitor_scratch& scratch, std::unique_lock<std::mutex>& admitting) {
    const scratch_scope memory(scratch.pool_.get());
    std::unique_lock lock(mutex_);
    if (stopping_) {
        return;
    }
    const uint64_t admitted = dismissals_;
    visitors_.fetch_add(1);
    admitting.unlock();
    // A round under way is joined while it has indices left.
    uint64_t seen = 0;
    for (;;) {
        changed_.wait(lock, [&] {
            return stopping_ || dismissals_ != admitted || (round_ != seen && next_ < count_);
        });
        if (stopping_ || dismissals_ != admitted) {
            break;
        }
        seen = round_;
        lock.unlock();
        work(seen, &visitor_tasks_);
        spin_until([&] { return published_round_.load(std::memory_order_acquire) != seen; });
        lock.lock();
    }
    visitors_.fetch_sub(1);
    changed_.notify_all();
    lock.unlock();
    admitting.lock();
}

void kernel_team::dismiss_visitors() {
    {
        const std::lock_guard lock(mutex_);
        ++dismissals_;
    }
    changed_.notify_all();
}

void kernel_team::dismiss_visitors_and_wait() {
    std::unique_lock lock(mutex_);
    ++dismissals_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return visitors_.load() == 0; });
}

void kernel_team::work(uint64_t round, int64_t* tally) {
    // Indices are taken only while the round that was joined lasts: a helper
    // that wakes late must not take a later round's indices, and the task is
    // read under the lock with its index, so it is always that round's own.
    std::unique_lock lock(mutex_);
    while (round_ == round && next_ < count_) {
        const int64_t index = next_++;
        const std::function<void(int64_t)>* task = task_;
        if (tally != nullptr) {
            ++*tally;
        }
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*task)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) {
            failure_ = failure;
        }
        if (++finished_ == count_) {
            ended_round_.store(round, std::memory_order_release);
            changed_.notify_all();
        }
    }
}

void kernel_team::serve(scratch_pool* scratch) {
    const scratch_scope memory(scratch);
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (round_ != seen && next_ < count_); });
        if (stopping_) {
            return;
        }
        seen = round_;
        lock.unlock();
        work(seen, &helper_tasks_);
        spin_until([&] { return published_round_.load(std::memory_order_acquire) != seen; });
        lock.lock();
    }
}

void kernel_team::run(int64_t count, const std::function<void(int64_t)>& task) {
    if (count <= 0) {
        return;
    }
    uint64_t round = 0;
    {
        const std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        failure_ = nullptr;
        round = ++round_;
        published_round_.store(round, std::memory_order_release);
    }
    changed_.notify_all();
    if (share_ == caller_share::works || threads_.empty()) {
        work(round, nullptr);
    }
    std::exception_ptr failure;
    spin_until([&] { return ended_round_.load(std::memory_order_acquire) == round; });
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_ == count_; });
        failure = failure_;
        failure_ = nullptr;
        count_ = 0;
        next_ = 0;
        task_ = nullptr;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

kernel_team_scope::kernel_team_scope(kernel_team* team) : previous_(current_team) {
    current_team = team;
}

kernel_team_scope::~kernel_team_scope() {
    current_team = previous_;
}

int task_threads() {
    return current_team != nullptr ? current_team->working_threads() : 1;
}

int64_t balanced_task_block(int64_t count, std::initializer_list<int64_t> blocks) {
    const int64_t threads = task_threads();
    const auto busiest = [&](int64_t block) {
        const int64_t tasks = (count + block - 1) / block;
        return (tasks + threads - 1) / threads * block;
    };
    int64_t chosen = *blocks.begin();
    if (threads > 1) {
        for (const int64_t block : blocks) {
            if (busiest(block) < busiest(chosen)) {
                chosen = block;
            }
        }
    }
    return chosen;
}

void for_each_task(int64_t count, const std::function<void(int64_t)>& task) {
    kernel_team* team = current_team;
    if (team != nullptr && team->shares_rounds() && count > 1) {
        // Tasks may themselves split work: they run without a team, so a
        // helper never waits for the team it belongs to.
        team->run(count, [&](int64_t i) {
            const kernel_team_scope alone(nullptr);
            task(i);
        });
        return;
    }
    if (probe_seconds != nullptr && !in_split) {
        in_split = true;
        const double start = thread_seconds();
        try {
            for (int64_t i = 0; i < count; ++i) {
                task(i);
            }
        } catch (...) {
            in_split = false;
            throw;
        }
        *probe_seconds += thread_seconds() - start;
        in_split = false;
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        task(i);
    }
}

split_time_probe::split_time_probe(double* seconds) : previous_(probe_seconds) {
    probe_seconds = seconds;
}

split_time_probe::~split_time_probe() {
    probe_seconds = previous_;
}

}  // namespace separation
