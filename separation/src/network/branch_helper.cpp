// The helper thread of one chunk's pass: waits for one piece of work at a
// time, runs it with its own working memory and reports when it is done.
#include "separation/branch_helper.hpp"

#include "scratch.hpp"

namespace separation {

branch_helper::branch_helper()
    : scratch_(std::make_unique<scratch_pool>()), thread_([this] { serve(); }) {}

branch_helper::~branch_helper() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void branch_helper::serve() {
    const scratch_scope scratch(scratch_.get());
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || task_ != nullptr; });
        // A null task here means stopping_ woke the thread; a task already set when stopping
        // begins is still run first.
        if (task_ == nullptr) {
            return;
        }
        const std::function<void()>* task = task_;
        foreign_releases* releases = task_releases_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            // The hold ends with the try block, before finished_ lets run_both give these releases
            // back.
            const hold_foreign_releases hold(*releases);
            (*task)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Cleared under the lock before the next wait, whose condition would otherwise hold at
        // once and run the same task again.
        task_ = nullptr;
        failure_ = failure;
        finished_ = true;
        changed_.notify_all();
    }
}

// Runs a on the calling thread and b on the helper. There is one task slot, so calls must not
// overlap.
void branch_helper::run_both(const std::function<void()>& a, const std::function<void()>& b) {
    foreign_releases own_releases;
    foreign_releases helper_releases;
    {
        const std::lock_guard lock(mutex_);
        task_ = &b;
        task_releases_ = &helper_releases;
        finished_ = false;
        failure_ = nullptr;
    }
    changed_.notify_all();
    std::exception_ptr own_failure;
    try {
        const hold_foreign_releases hold(own_releases);
        a();
    } catch (...) {
        own_failure = std::current_exception();
    }
    std::exception_ptr helper_failure;
    {
        std::unique_lock lock(mutex_);
        // Reached even when a threw: the helper still uses b and helper_releases, which must
        // outlive its work.
        changed_.wait(lock, [this] { return finished_; });
        helper_failure = failure_;
        failure_ = nullptr;
    }
    // Both sides have finished by now, and giving back before the rethrows covers the failure
    // paths too.
    own_releases.give_back();
    helper_releases.give_back();
    // If both failed, the exception from a is thrown and the one from b is dropped.
    if (own_failure) {
        std::rethrow_exception(own_failure);
    }
    if (helper_failure) {
        std::rethrow_exception(helper_failure);
    }
}

}  // namespace separation
