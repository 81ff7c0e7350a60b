#pragma once
// The host's runtime as the stem engine sees it: every task, a command or the blocking
// work it waits for, gets a thread of its own. A stems command holds its task for as long
// as its work lasts (a whole separation, a pack download), so a bounded pool would let
// long commands hold up short ones; only a handful run at once (one job, one pack install,
// the screen's status queries). Threads are detached and nothing is joined at exit, so a
// job still running when the program ends cannot hold the exit up.

#include <atomic>

#include "stem_engine/tasks.hpp"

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
