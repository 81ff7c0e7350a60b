// The store of released blocks: best fit on request, smallest given back first.
#include "block_keeper.hpp"

#include <algorithm>

namespace separation {

// budget_ can change with the jobs, while default_budget_ is what it returns to when the last one
// ends.
block_keeper::block_keeper(size_t budget_bytes, free_fn free_block)
    : default_budget_(budget_bytes), budget_(budget_bytes), free_(free_block) {}

block_keeper::~block_keeper() {
    const std::lock_guard lock(mutex_);
    free_all_locked();
}

std::optional<block_keeper::block> block_keeper::take(size_t bytes) {
    const std::lock_guard lock(mutex_);
    // A block may exceed the request by at most an eighth, so a request for 800 bytes accepts up
    // to 900 and leaves larger blocks for larger requests.
    const size_t largest = bytes + bytes / 8;
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->bytes >= bytes && it->bytes <= largest &&
            (best == kept_.end() || it->bytes < best->bytes)) {
            best = it;
        }
    }
    if (best == kept_.end()) {
        return std::nullopt;
    }
    // Copied out first, since erasing invalidates the iterator. From here the block belongs to the
    // caller and no longer counts as kept.
    const block found = *best;
    kept_.erase(best);
    kept_bytes_ -= found.bytes;
    reused_bytes_ += found.bytes;
    return found;
}

void block_keeper::give(block b) {
    const std::lock_guard lock(mutex_);
    // Blocks are kept only while a job is open, and one larger than the whole budget could never
    // fit.
    if (open_jobs_ == 0 || b.bytes > budget_) {
        free_(b.data);
        return;
    }
    try {
        kept_.push_back(b);
    } catch (...) {
        free_(b.data);  // no room to note it: simply released
        return;
    }
    kept_bytes_ += b.bytes;
    // Sorted largest first, the blocks past the budget are the smallest.
    std::sort(kept_.begin(), kept_.end(),
              [](const block& l, const block& r) { return l.bytes > r.bytes; });
    // With a budget of 100 and blocks of 60, 40 and 30, the 30 is freed and the rest fits exactly.
    while (kept_bytes_ > budget_) {
        free_(kept_.back().data);
        kept_bytes_ -= kept_.back().bytes;
        kept_.pop_back();
    }
}

void block_keeper::begin_job() {
    begin_job(default_budget_);
}

void block_keeper::begin_job(size_t budget_bytes) {
    const std::lock_guard lock(mutex_);
    // The first job sets the budget, and jobs that overlap it can only lower it: 200, then 100,
    // then 300 leaves 100.
    budget_ = open_jobs_ == 0 ? budget_bytes : std::min(budget_, budget_bytes);
    ++open_jobs_;
    // A smaller budget than the blocks kept: the smallest go first.
    while (kept_bytes_ > budget_) {
        // The back is the smallest because give sorts the list and the erase in take keeps its
        // order.
        free_(kept_.back().data);
        kept_bytes_ -= kept_.back().bytes;
        kept_.pop_back();
    }
}

size_t block_keeper::budget() const {
    const std::lock_guard lock(mutex_);
    return budget_;
}

void block_keeper::end_job() {
    const std::lock_guard lock(mutex_);
    // A call without an open job does nothing, so the count cannot drop below zero. Only the last
    // job to end empties the store.
    if (open_jobs_ > 0 && --open_jobs_ == 0) {
        free_all_locked();
        budget_ = default_budget_;
    }
}

size_t block_keeper::kept_bytes() const {
    const std::lock_guard lock(mutex_);
    return kept_bytes_;
}

size_t block_keeper::kept_count() const {
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

size_t block_keeper::reused_bytes() const {
    const std::lock_guard lock(mutex_);
    return reused_bytes_;
}

// The caller must already hold mutex_, as the destructor and end_job do. reused_bytes_ is left
// alone, so it keeps adding up across jobs.
void block_keeper::free_all_locked() {
    for (const block& b : kept_) {
        free_(b.data);
    }
    kept_.clear();
    kept_bytes_ = 0;
}

}  // namespace separation
