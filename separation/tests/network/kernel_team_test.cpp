// Splitting tasks over a kernel team: every task once, failures raised on the caller.
#include "separation/kernel_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace separation {
namespace {

TEST(KernelTeam, EveryTaskRunsExactlyOnceForAnyTeamAndCount) {
    for (const int helpers : {0, 1, 3}) {
        kernel_team team(helpers);
        const kernel_team_scope scope(&team);
        for (const int64_t count : {int64_t{0}, int64_t{1}, int64_t{7}, int64_t{300}}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            for_each_task(count, [&](int64_t i) { runs[static_cast<size_t>(i)]++; });
            for (int64_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1)
                    << helpers << " helpers, " << count << " tasks, task " << i;
            }
        }
        if (helpers == 0) {
            EXPECT_EQ(team.helper_tasks(), 0);
        }
    }
}

TEST(KernelTeam, BackToBackRoundsEachRunOnlyTheirOwnTask) {
    // Many short rounds in a row: a helper that wakes for one round after the
    // others have finished it must not take the next round's tasks with the
    // finished round's task. Each round has its own task object, all alive at
    // their own addresses, and each checks it is called during its own round.
    // More helpers than the machine has cores, so helpers are often held up
    // between waking and taking a task.
    kernel_team team(static_cast<int>(std::thread::hardware_concurrency()) * 2 + 2);
    constexpr int64_t rounds = 20000;
    std::atomic<int64_t> running_round{-1};
    std::atomic<int> foreign_calls{0};
    std::vector<std::atomic<int>> calls(static_cast<size_t>(rounds));
    std::vector<std::function<void(int64_t)>> tasks;
    tasks.reserve(static_cast<size_t>(rounds));
    for (int64_t round = 0; round < rounds; ++round) {
        tasks.emplace_back([&, round](int64_t) {
            if (running_round.load() != round) {
                ++foreign_calls;
            }
            ++calls[static_cast<size_t>(round)];
        });
    }
    for (int64_t round = 0; round < rounds; ++round) {
        running_round = round;
        team.run(3, tasks[static_cast<size_t>(round)]);
        running_round = -1;
        ASSERT_EQ(calls[static_cast<size_t>(round)].load(), 3) << "round " << round;
    }
    EXPECT_EQ(foreign_calls.load(), 0);
}

TEST(KernelTeam, HelpersTakeTasksWhileTheCallerIsBusy) {
    kernel_team team(2);
    const kernel_team_scope scope(&team);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    std::atomic<bool> release{false};
    for_each_task(3, [&](int64_t) {
        if (std::this_thread::get_id() != caller) {
            ++elsewhere;
        }
        // Each task waits until some task has run on a helper, so the caller
        // cannot take all three by itself.
        while (!release.load() && elsewhere.load() == 0) {
            std::this_thread::yield();
        }
        release = true;
    });
    EXPECT_GE(elsewhere.load(), 1);
    EXPECT_EQ(team.helper_tasks(), elsewhere.load());
}

TEST(KernelTeam, AVisitorTakesTasksOfATeamWithoutHelpersUntilDismissed) {
    // A team of its caller alone splits nothing; a visiting thread takes
    // tasks of its rounds (each task waits until one ran elsewhere, so the
    // caller cannot take them all) and leaves when dismissed.
    kernel_team team(0);
    const kernel_team_scope scope(&team);
    EXPECT_EQ(task_threads(), 1);
    std::mutex admitting;
    std::atomic<bool> visited{false};
    std::thread visitor([&] {
        visitor_scratch scratch;
        std::unique_lock lock(admitting);
        team.visit(scratch, lock);
        EXPECT_TRUE(lock.owns_lock());  // handed back held
        visited = true;
    });
    while (!team.shares_rounds()) {
        std::this_thread::yield();
    }
    // The kernels split their work as for the caller alone.
    EXPECT_EQ(task_threads(), 1);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    std::vector<std::atomic<int>> runs(5);
    for_each_task(5, [&](int64_t i) {
        runs[static_cast<size_t>(i)]++;
        if (std::this_thread::get_id() != caller) {
            ++elsewhere;
        }
        while (elsewhere.load() == 0) {
            std::this_thread::yield();
        }
    });
    for (const std::atomic<int>& count : runs) {
        EXPECT_EQ(count.load(), 1);
    }
    EXPECT_GE(team.visitor_tasks(), 1);
    EXPECT_EQ(team.visitor_tasks(), elsewhere.load());
    EXPECT_EQ(team.helper_tasks(), 0);
    team.dismiss_visitors_and_wait();
    EXPECT_FALSE(team.shares_rounds());
    visitor.join();
    EXPECT_TRUE(visited.load());
    // Back to the caller alone: every task on it.
    const int64_t before = team.visitor_tasks();
    for_each_task(4, [](int64_t) {});
    EXPECT_EQ(team.visitor_tasks(), before);
}

TEST(KernelTeam, AWaitingCallerLeavesEveryTaskToItsHelpers) {
    // Tests that must know the helpers took part use this, however busy the
    // machine: a caller that works can finish a short round before they wake.
    for (const int helpers : {0, 2}) {
        kernel_team team(helpers, kernel_team::caller_share::waits);
        const kernel_team_scope scope(&team);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> on_caller{0}, runs{0};
        for_each_task(50, [&](int64_t) {
            on_caller += std::this_thread::get_id() == caller ? 1 : 0;
            ++runs;
        });
        EXPECT_EQ(runs.load(), 50) << helpers;
        // With no helpers the caller must still run everything itself.
        EXPECT_EQ(on_caller.load(), helpers == 0 ? 50 : 0) << helpers;
        EXPECT_EQ(team.helper_tasks(), helpers == 0 ? 0 : 50) << helpers;
    }
}

TEST(KernelTeam, FailureIsRaisedOnTheCallerAfterEveryTaskEnded) {
    kernel_team team(3);
    const kernel_team_scope scope(&team);
    std::atomic<int> ended{0};
    EXPECT_THROW(for_each_task(40,
                               [&](int64_t i) {
                                   ++ended;
                                   if (i == 5) {
                                       throw std::runtime_error("task 5 failed");
                                   }
                               }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 40);
    // The team stays usable after a failure.
    std::atomic<int> later{0};
    for_each_task(10, [&](int64_t) { ++later; });
    EXPECT_EQ(later.load(), 10);
}

TEST(KernelTeam, NestedSplitsRunOnTheTaskThread) {
    kernel_team team(2);
    const kernel_team_scope scope(&team);
    std::atomic<int> inner{0};
    for_each_task(4, [&](int64_t) {
        const std::thread::id self = std::this_thread::get_id();
        for_each_task(5, [&](int64_t) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            ++inner;
        });
    });
    EXPECT_EQ(inner.load(), 20);
}

TEST(KernelTeam, BalancedBlocksLeaveTheBusiestThreadTheFewestItems) {
    struct row {
        int helpers;
        int64_t count, block;
    };
    const row rows[] = {
        {0, 1344, 512},   // alone: the largest block
        {3, 1344, 48},    // 3 x 512 leave one thread 512; 28 x 48 give each 336
        {3, 5375, 192},   // 11 x 512: 1,536 for the busiest; 28 x 192: 1,344
        {3, 21499, 384},  // 56 x 384: 5,376 against 5,632
        {3, 85995, 512},  // 168 x 512 divide evenly: a smaller block gains nothing
        {1, 1344, 96},    // two threads: 7 x 96 = 672 against 2 x 512 = 1,024
        {3, 600, 192},    // 4 x 192 against 2 x 512: 192 against 512
    };
    for (const row r : rows) {
        kernel_team team(r.helpers);
        const kernel_team_scope scope(&team);
        EXPECT_EQ(balanced_task_block(r.count, {512, 384, 192, 96, 48}), r.block)
            << r.helpers << " helpers, " << r.count << " items";
    }
}

}  // namespace
}  // namespace separation
