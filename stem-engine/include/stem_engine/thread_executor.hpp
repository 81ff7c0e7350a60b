#pragma once
// A plain executor that gives every task its own thread and can be shut down and waited
// for, for tests and tools; the program uses the host's executor.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "stem_engine/tasks.hpp"

namespace stem_engine {

class ThreadExecutor final : public Executor {
public:
    ~ThreadExecutor() override;
    bool spawn(std::function<void()> job) override { return start(std::move(job)); }
    bool spawn_blocking(std::function<void()> job) override { return start(std::move(job)); }
    // Refuses new tasks and waits for the running ones.
    void shut_down();

private:
    bool start(std::function<void()> job);
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    bool closed_ = false;
};

}  // namespace stem_engine
