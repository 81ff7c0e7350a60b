// The worker threads shared by consecutive segments' parts: every task runs,
// the slots asked for are never exceeded, tasks start in the order they came
// and a free thread does not wait for a busy one.
#include "part_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace separation {
namespace {

using namespace std::chrono_literals;

TEST(part_pool, runs_every_task_without_using_more_slots_than_it_has) {
    constexpr int tasks = 60;
    std::atomic<int> in_use{0};
    std::atomic<int> most{0};
    std::atomic<int> ran{0};
    std::latch all_done(tasks);
    {
        part_pool pool(3);
        for (int i = 0; i < tasks; ++i) {
            const int cost = 1 + i % 3;
            pool.submit(cost, [&, cost] {
                const int now = in_use.fetch_add(cost) + cost;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                in_use.fetch_sub(cost);
                ++ran;
                all_done.count_down();
            });
        }
        all_done.wait();
        EXPECT_EQ(pool.started(), tasks);
        EXPECT_LE(pool.most_slots_in_use(), 3);
        EXPECT_EQ(pool.most_slots_in_use(), 3);  // a task of cost 3 held them all
    }
    EXPECT_EQ(ran.load(), tasks);
    EXPECT_LE(most.load(), 3);
}

TEST(part_pool, a_cost_beyond_the_pool_is_clamped_instead_of_never_starting) {
    std::promise<void> ran;
    part_pool pool(2);
    pool.submit(5, [&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
}

TEST(part_pool, a_free_thread_starts_the_next_task_while_an_earlier_one_runs) {
    // The first task only ends once the second has run: with one task at a
    // time the first would give up after its guard and report that.
    std::promise<void> second_ran;
    std::promise<bool> first_saw_second;
    {
        part_pool pool(2);
        pool.submit(1, [&] {
            const bool seen = second_ran.get_future().wait_for(60s) == std::future_status::ready;
            first_saw_second.set_value(seen);
        });
        pool.submit(1, [&] { second_ran.set_value(); });
        EXPECT_TRUE(first_saw_second.get_future().get());
    }
}

TEST(part_pool, a_task_waits_for_its_slots_and_later_tasks_wait_behind_it) {
    std::promise<void> release_first;
    std::shared_future<void> released = release_first.get_future().share();
    std::atomic<bool> first_ended{false};
    std::atomic<bool> wide_started{false};
    std::atomic<bool> wide_saw_first_end{false};
    std::atomic<bool> last_saw_wide{false};
    std::latch done(3);
    part_pool pool(2);
    pool.submit(1, [&] {
        released.wait();
        first_ended = true;
        done.count_down();
    });
    // Needs both slots: it may only start once the first task has ended.
    pool.submit(2, [&] {
        wide_started = true;
        wide_saw_first_end = first_ended.load();
        done.count_down();
    });
    // One slot is free all along, but this task came after the wide one.
    pool.submit(1, [&] {
        last_saw_wide = wide_started.load();
        done.count_down();
    });
    // Wait until the free thread has looked at all three and held back: a pool
    // that ignores costs or order starts one of them early instead.
    while (pool.submissions_seen_held_back() < 3 && pool.started() <= 1) {
        std::this_thread::yield();
    }
    release_first.set_value();
    done.wait();
    EXPECT_TRUE(wide_saw_first_end.load());
    EXPECT_TRUE(last_saw_wide.load());
}

TEST(part_pool, idle_threads_help_a_running_task_that_opens_its_team) {
    // One task on a pool of three: the two idle threads visit its team, and
    // every round's tasks still run exactly once. The task runs rounds until
    // a visitor took one (bounded, so a pool that never visits fails).
    std::promise<int64_t> visitor_tasks;
    std::promise<bool> every_task_once;
    part_pool pool(3);
    pool.submit(1, [&] {
        kernel_team team(0);
        const kernel_team_scope scope(&team);
        bool once = true;
        {
            const open_for_visits visits(&team);
            for (int round = 0; round < 200000 && team.visitor_tasks() == 0; ++round) {
                std::vector<std::atomic<int>> runs(16);
                for_each_task(16, [&](int64_t i) {
                    runs[static_cast<size_t>(i)]++;
                    std::this_thread::yield();
                });
                for (const std::atomic<int>& count : runs) {
                    once = once && count.load() == 1;
                }
            }
        }
        // Closed: no visitor is left in the team.
        once = once && !team.shares_rounds();
        every_task_once.set_value(once);
        visitor_tasks.set_value(team.visitor_tasks());
    });
    EXPECT_TRUE(every_task_once.get_future().get());
    EXPECT_GT(visitor_tasks.get_future().get(), 0);
    EXPECT_GE(pool.visits(), 1);
    EXPECT_EQ(pool.most_slots_in_use(), 1);
}

TEST(part_pool, a_visitor_leaves_its_visit_to_start_a_task_queued_meanwhile) {
    // A pool of two: the first task opens its team and waits until the idle
    // thread visits, then queues a second task and waits for it to run. The
    // visitor is the only free thread, so the second task starts only if the
    // visit ends when it is queued.
    std::promise<bool> second_ran_during_first;
    part_pool pool(2);
    pool.submit(1, [&] {
        kernel_team team(0);
        const open_for_visits visits(&team);
        for (int i = 0; i < 6000000 && !team.shares_rounds(); ++i) {
            std::this_thread::yield();
        }
        const bool visited = team.shares_rounds();
        std::promise<void> second_ran;
        pool.submit(1, [&] { second_ran.set_value(); });
        const bool ran = second_ran.get_future().wait_for(60s) == std::future_status::ready;
        second_ran_during_first.set_value(visited && ran);
    });
    EXPECT_TRUE(second_ran_during_first.get_future().get());
    EXPECT_GE(pool.visits(), 1);  // after the second task it may visit again
}

}  // namespace
}  // namespace separation
