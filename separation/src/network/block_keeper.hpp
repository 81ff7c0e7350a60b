// A bounded store of released memory blocks, handed back to later requests of
// about their size while a job runs, so that they need no fresh pages.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace separation {

class block_keeper {
public:
    struct block {
        void* data;
        size_t bytes;
    };
    // Gives a block back to the system; the process's keeper frees it with
    // std::free, a test records it.
    using free_fn = void (*)(void* data);

    // `budget_bytes` bounds the kept blocks outside any job's own budget.
    block_keeper(size_t budget_bytes, free_fn free_block);
    ~block_keeper();
    block_keeper(const block_keeper&) = delete;
    block_keeper& operator=(const block_keeper&) = delete;

    // The kept block closest in size among those of at least `bytes` and at
    // most an eighth more (a much larger block would leave its own requests
    // without one and hold memory no stage uses), removed from the store so
    // that nothing else gets it while it is used; none when no block fits.
    std::optional<block> take(size_t bytes);

    // Keeps `b` for a later request while a job is open. Kept blocks stay
    // within the budget: the smallest are given back first (the new one
    // included), as the largest cost the most to make again. Outside a job
    // the block is given back at once.
    void give(block b);

    // Blocks are kept only while at least one job is open; when the last one
    // ends every kept block is given back. A job may bring a budget of its
    // own; while several are open the smallest holds.
    void begin_job();
    void begin_job(size_t budget_bytes);
    void end_job();
    size_t budget() const;

    size_t kept_bytes() const;
    size_t kept_count() const;
    // Bytes handed out of the store since the keeper was made.
    size_t reused_bytes() const;

private:
    void free_all_locked();

    const size_t default_budget_;
    size_t budget_;
    const free_fn free_;
    mutable std::mutex mutex_;
    std::vector<block> kept_;
    size_t kept_bytes_ = 0;
    size_t reused_bytes_ = 0;
    int open_jobs_ = 0;
};

}  // namespace separation
