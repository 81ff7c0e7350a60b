// The arena's plan: blocks that live at once never share a float, a round that
// repeats lands on the same offsets, and a round of other sizes or in another
// order is served whole (off the plan where the plan does not hold).
#include "scratch_arena.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

namespace separation {
namespace {

// One round: `take` k asks for sizes[k] floats; `give_after[k]` is the number
// of takes after which block k is given back (the round's last take gives
// back every block still live, in the order they were taken).
struct round_script {
    std::vector<int64_t> sizes;
    std::vector<std::size_t> give_after;
};

// Runs a round, filling every block with its own value and checking, when it
// is given back, that no other block wrote over it. Answers the blocks' addresses.
std::vector<float*> run_round(scratch_arena& arena, const round_script& script) {
    std::vector<float*> blocks(script.sizes.size(), nullptr);
    std::vector<bool> live(script.sizes.size(), false);
    const auto give = [&](std::size_t k) {
        const float mark = static_cast<float>(k + 1);
        const int64_t size = script.sizes[k];
        EXPECT_TRUE(std::all_of(blocks[k], blocks[k] + size, [mark](float v) { return v == mark; }))
            << "block " << k << " was written over";
        arena.give(blocks[k]);
        live[k] = false;
    };
    for (std::size_t k = 0; k < script.sizes.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            if (live[j] && script.give_after[j] == k) {
                give(j);
            }
        }
        blocks[k] = arena.take(script.sizes[k]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[k]) % 64, 0u);
        std::fill_n(blocks[k], script.sizes[k], static_cast<float>(k + 1));
        live[k] = true;
    }
    for (std::size_t k = 0; k < script.sizes.size(); ++k) {
        if (live[k]) {
            give(k);
        }
    }
    return blocks;
}

// A block that lives the whole round (a skip), working blocks one after the
// other, then stages that overlap: never empty before its end, as a chunk.
const round_script chunk_like{{1 << 20, 3 << 18, 1 << 18, 2 << 20, 5 << 18, 1 << 19, 1 << 20},
                              {7, 2, 3, 6, 7, 6, 7}};

TEST(ScratchArena, LiveBlocksNeverOverlapAndARepeatedRoundLandsOnTheSameOffsets) {
    scratch_arena arena;
    const std::vector<float*> first = run_round(arena, chunk_like);
    EXPECT_EQ(arena.blocks_off_plan(), 7) << "a first round has no plan";
    EXPECT_EQ(arena.live_count(), 0u);
    const std::vector<float*> second = run_round(arena, chunk_like);
    EXPECT_EQ(arena.blocks_off_plan(), 7) << "a block of the second round left the plan";
    const std::vector<float*> third = run_round(arena, chunk_like);
    EXPECT_EQ(second, third);
    // The largest set living at once, blocks 0, 3, 4 and 5 (4.75 Mi floats),
    // is what the plan needs here: far less than every block together.
    EXPECT_EQ(arena.planned_floats(), (1 << 20) + (2 << 20) + (5 << 18) + (1 << 19));
    EXPECT_NE(first, second) << "the first round's layout and the plan are alike";
}

TEST(ScratchArena, RoundsOfOtherSizesOrOrdersAreServedWholeAndPlannedAgain) {
    const round_script longer{{3 << 20, 1 << 18, 3 << 20}, {3, 2, 3}};
    const round_script reversed{chunk_like.sizes, {7, 7, 7, 7, 7, 7, 7}};
    const round_script cases[] = {longer, reversed, chunk_like, longer};
    scratch_arena arena;
    run_round(arena, chunk_like);
    run_round(arena, chunk_like);
    for (const round_script& script : cases) {
        run_round(arena, script);  // its own checks: no block written over
        const int64_t off_plan_after_first = arena.blocks_off_plan();
        run_round(arena, script);
        EXPECT_EQ(arena.blocks_off_plan(), off_plan_after_first)
            << "the round, planned, still left the plan";
        EXPECT_GT(arena.planned_floats(), 0);
    }
}

TEST(ScratchArena, ARoundLackingSomeBlocksFindsTheOthersOnThePlan) {
    // A block for the whole round, four task blocks one after another, then a
    // stage. When a thread that helps the chunk takes two of the tasks, their
    // blocks come from its own pool: the round lacks them, and the blocks that
    // follow must still land on the plan (no block laid out past it, no new
    // plan), as must the full round after.
    const round_script full{{1 << 20, 1 << 18, 1 << 18, 1 << 18, 1 << 18, 2 << 20},
                            {6, 2, 3, 4, 5, 6}};
    const round_script lacking{{1 << 20, 1 << 18, 1 << 18, 2 << 20}, {4, 2, 3, 4}};
    scratch_arena arena;
    run_round(arena, full);
    const std::vector<float*> planned = run_round(arena, full);
    const int64_t off_plan = arena.blocks_off_plan();
    const int64_t plan_size = arena.planned_floats();
    const std::vector<float*> helped = run_round(arena, lacking);
    EXPECT_EQ(arena.blocks_off_plan(), off_plan);
    EXPECT_EQ(arena.planned_floats(), plan_size);
    EXPECT_EQ(helped[0], planned[0]);
    EXPECT_EQ(helped[3], planned[5]) << "the stage left its planned offset";
    EXPECT_EQ(run_round(arena, full), planned);
    EXPECT_EQ(arena.blocks_off_plan(), off_plan);
}

// Units of the range (2 MiB each) that hold pages now, as the system sees them.
int64_t units_with_pages(const float* range, int64_t units) {
    const std::size_t page = 4096;
    const std::size_t bytes = static_cast<std::size_t>(units * scratch_arena::unit_floats) * 4;
    std::vector<unsigned char> in_core(bytes / page);
    if (mincore(const_cast<float*>(range), bytes, in_core.data()) != 0) {
        return -1;
    }
    int64_t count = 0;
    const std::size_t per_unit = static_cast<std::size_t>(scratch_arena::unit_floats) * 4 / page;
    for (int64_t u = 0; u < units; ++u) {
        const auto first = in_core.begin() + static_cast<std::ptrdiff_t>(u * per_unit);
        count += std::any_of(first, first + static_cast<std::ptrdiff_t>(per_unit),
                             [](unsigned char c) { return (c & 1) != 0; })
                     ? 1
                     : 0;
    }
    return count;
}

// A first round's best-fit layout spans more than the round holds at once. Here a block of
// four units is given back and one of five does not fit its gap: laid out past the block
// still live, it gets the four free units' pages (moved) and one fresh unit, so the round
// makes six units of fresh pages where its layout spans ten. The blocks keep their values
// (run_round checks that none was written over), the moved units hold no pages any more,
// and at the round's end the plan (six units) keeps the pages: the rounds after make none.
TEST(ScratchArena, AFirstRoundMakesAboutTheMostItHoldsAtOnceInFreshPages) {
    constexpr int64_t unit = scratch_arena::unit_floats;
    const round_script fragmenting{{4 * unit, unit, 5 * unit}, {2, 3, 3}};
    scratch_arena arena;
    const std::vector<float*> first = run_round(arena, fragmenting);
    const float* range = first[0];  // the first block lies at the range's start
    EXPECT_EQ(first[2], range + 5 * unit) << "the layout this test expects";
    EXPECT_EQ(arena.fresh_floats(), 6 * unit);
    EXPECT_EQ(arena.planned_floats(), 6 * unit);
    EXPECT_EQ(arena.resident_floats(), 6 * unit);
    EXPECT_EQ(units_with_pages(range, 10), 6) << "pages left behind where units moved from";
    for (int round = 0; round < 2; ++round) {
        run_round(arena, fragmenting);
        EXPECT_EQ(arena.fresh_floats(), 6 * unit) << "a planned round made fresh pages";
        EXPECT_EQ(units_with_pages(range, 10), 6);
    }
}

// Rounds of two patterns in turn (a chunk helped by another thread one round, alone the
// next) leave the plan every time: their pages past the plan stay from one such round to
// the next, so only the first round of each pattern makes fresh pages. Once rounds follow
// the plan again, the pages past it go back.
TEST(ScratchArena, RoundsThatKeepLeavingThePlanReuseTheirPagesPastIt) {
    constexpr int64_t unit = scratch_arena::unit_floats;
    const round_script one{{4 * unit, unit, 5 * unit}, {2, 3, 3}};
    const round_script other{{3 * unit, 2 * unit, 4 * unit, unit}, {2, 4, 4, 4}};
    scratch_arena arena;
    run_round(arena, one);
    run_round(arena, other);
    const int64_t fresh = arena.fresh_floats();
    for (int round = 0; round < 3; ++round) {
        run_round(arena, one);
        run_round(arena, other);
        EXPECT_EQ(arena.fresh_floats(), fresh) << "round pair " << round;
    }
    // Two rounds that follow the plan the last round of `other` made: the pages past it go.
    run_round(arena, other);
    run_round(arena, other);
    const int64_t planned_units = (arena.planned_floats() + unit - 1) / unit;
    EXPECT_LE(arena.resident_floats(), planned_units * unit);
    EXPECT_EQ(arena.fresh_floats(), fresh);
}

// A block made on one thread and given back on another, while the first
// takes more (the branches of a chunk side by side), is never handed out twice.
TEST(ScratchArena, BlocksGivenBackFromAnotherThreadAreNeverHandedOutTwice) {
    scratch_arena arena;
    for (int round = 0; round < 6; ++round) {
        std::vector<float*> mine;
        std::vector<float*> theirs;
        std::thread other([&] {
            for (int k = 0; k < 20; ++k) {
                float* block = arena.take(int64_t{1} << 18);
                std::fill_n(block, 1 << 18, -1.0f);
                theirs.push_back(block);
            }
        });
        for (int k = 0; k < 20; ++k) {
            float* block = arena.take(int64_t{1} << 18);
            std::fill_n(block, 1 << 18, 1.0f);
            mine.push_back(block);
        }
        other.join();
        std::thread giver([&] {
            for (float* block : theirs) {
                EXPECT_EQ(block[(1 << 18) - 1], -1.0f);
                arena.give(block);
            }
        });
        for (float* block : mine) {
            EXPECT_TRUE(std::all_of(block, block + (1 << 18), [](float v) { return v == 1.0f; }));
        }
        giver.join();
        for (float* block : mine) {
            arena.give(block);
        }
        EXPECT_EQ(arena.live_count(), 0u);
    }
}

}  // namespace
}  // namespace separation
