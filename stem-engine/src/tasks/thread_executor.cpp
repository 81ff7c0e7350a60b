/*
 * Runs each job on its own detached thread and counts the running ones, so that shutdown can
 * refuse new jobs and wait.
 */
#include "stem_engine/thread_executor.hpp"

#include <thread>

namespace stem_engine {

ThreadExecutor::~ThreadExecutor() {
    shut_down();
}

bool ThreadExecutor::start(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        ++running_;
    }
    std::thread([this, job = std::move(job)] {
        job();
        std::lock_guard lock(mutex_);
        // Notifying under the lock keeps shut_down from returning mid-call.
        if (--running_ == 0) idle_.notify_all();
    }).detach();
    return true;
}

void ThreadExecutor::shut_down() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace stem_engine
