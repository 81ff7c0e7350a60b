// Threads that share the products of one chunk's pass: a convolution's blocks
// of positions and the attention's heads are split among them. Every position
// and head is computed by the same code whichever thread takes it, so the
// result is the same to the bit as on one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace separation {

struct scratch_pool;

// The working memory a thread brings when it visits teams (kernel_team::visit),
// kept from visit to visit.
class visitor_scratch {
public:
    visitor_scratch();
    ~visitor_scratch();
    visitor_scratch(const visitor_scratch&) = delete;
    visitor_scratch& operator=(const visitor_scratch&) = delete;

private:
    friend class kernel_team;
    std::unique_ptr<scratch_pool> pool_;
};

class kernel_team {
public:
    // Whether the calling thread takes tasks of its own runs. `waits` leaves every
    // task to the helpers, so a test can know they took part whatever the load.
    enum class caller_share { works, waits };

    // `helpers` threads beside the calling thread (0 runs everything on it).
    explicit kernel_team(int helpers, caller_share share = caller_share::works);
    ~kernel_team();
    kernel_team(const kernel_team&) = delete;
    kernel_team& operator=(const kernel_team&) = delete;

    int helpers() const { return static_cast<int>(threads_.size()); }

    // Threads that take tasks of a round: the helpers, and the caller unless
    // it waits (at least one). Visitors are not counted: the kernels split
    // their work the same way whether any come, so a chunk asks for the same
    // blocks of memory in the same order.
    int working_threads() const {
        return helpers() + (share_ == caller_share::works || threads_.empty() ? 1 : 0);
    }

    // Whether a round would be shared: the team has helpers or visitors.
    bool shares_rounds() const {
        return !threads_.empty() || visitors_.load(std::memory_order_relaxed) > 0;
    }

    // Lets the calling thread, which is not one of the team's, take tasks of
    // its rounds until the visitors are dismissed (or the team ends). The
    // thread is admitted while `admitting` (the caller's) is held, which is
    // released for the visit and held again when it ends: a dismissal made
    // after the admission, under that lock, reaches this visitor.
    void visit(visitor_scratch& scratch, std::unique_lock<std::mutex>& admitting);
    // Every visitor leaves after the task it is on.
    void dismiss_visitors();
    // The same, and returns once every visitor has left.
    void dismiss_visitors_and_wait();

    // Calls task(i) for every i in [0, count), the calling thread and the
    // helpers taking the next index in turn, and returns when all are done.
    // The first failure is raised on the calling thread once every task has
    // ended. One caller at a time.
    void run(int64_t count, const std::function<void(int64_t)>& task);

    // Tasks run on the helpers so far (for tests that count work).
    int64_t helper_tasks() const { return helper_tasks_; }
    // Tasks run by visitors so far.
    int64_t visitor_tasks() const;

private:
    void serve(scratch_pool* scratch);
    void work(uint64_t round, int64_t* tally);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(int64_t)>* task_ = nullptr;
    int64_t count_ = 0;
    int64_t next_ = 0;
    int64_t finished_ = 0;
    uint64_t round_ = 0;
    // round_ as last published, and the last round whose tasks all ended:
    // read without the lock by threads that wait briefly before sleeping.
    std::atomic<uint64_t> published_round_{0};
    std::atomic<uint64_t> ended_round_{0};
    bool stopping_ = false;
    std::exception_ptr failure_;
    int64_t helper_tasks_ = 0;
    int64_t visitor_tasks_ = 0;
    std::atomic<int> visitors_{0};
    uint64_t dismissals_ = 0;
    caller_share share_;
    std::vector<std::unique_ptr<scratch_pool>> scratch_;
    std::vector<std::thread> threads_;
};

// Makes `team` (may be null) the one the kernels called on this thread split
// their work over while it lives.
class kernel_team_scope {
public:
    explicit kernel_team_scope(kernel_team* team);
    ~kernel_team_scope();
    kernel_team_scope(const kernel_team_scope&) = delete;
    kernel_team_scope& operator=(const kernel_team_scope&) = delete;

private:
    kernel_team* previous_;
};

// While alive, adds to *seconds the processor time this thread spends in
// work that for_each_task could split (run here without a team): a bench's
// measure of the share of a one-thread chunk a team can take.
class split_time_probe {
public:
    explicit split_time_probe(double* seconds);
    ~split_time_probe();
    split_time_probe(const split_time_probe&) = delete;
    split_time_probe& operator=(const split_time_probe&) = delete;

private:
    double* previous_;
};

// Threads among which for_each_task on this thread splits its tasks now (1
// without a team).
int task_threads();

// Items per task when `count` items are split in blocks over the threads
// for_each_task splits among now: the first of `blocks` (largest first, the
// first one taken when alone) unless a later one leaves the thread that takes
// the most blocks, all taking turns, fewer items (1,344 columns on four
// threads: 3 blocks of 512 leave one thread 512 and two waiting, 28 of 48
// leave every thread 336).
int64_t balanced_task_block(int64_t count, std::initializer_list<int64_t> blocks);

// task(i) for i in [0, count): on the current thread's team when it has one
// and there is more than one task, otherwise in order on this thread.
void for_each_task(int64_t count, const std::function<void(int64_t)>& task);

}  // namespace separation
