#pragma once
// The host's asynchronous runtime as the stem engine sees it: a worker pool for command
// and job tasks and a blocking pool for file and separation work. Every task gets its own
// thread (the pools only count them); nothing is joined at exit, so a job still running
// when the program ends cannot hold the exit up.

#include <atomic>

#include "tasks/task.hpp"

namespace tw::app {

class HostExecutor final : public stem_engine::Executor {
public:
    bool spawn(std::function<void()> job) override { return start(std::move(job)); }
    bool spawn_blocking(std::function<void()> job) override { return start(std::move(job)); }

private:
    static bool start(std::function<void()> job);
};

// The program's one runtime.
HostExecutor& host_executor();

}  // namespace tw::app
