// The keeper of released blocks: best fit of at least the size asked, never a
// block in use, within its budget, blocks past it and at a job's end freed.
#include "block_keeper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "scratch.hpp"
#include "separation/stage_blocks.hpp"
#include "stage_tensor.hpp"

namespace separation {
namespace {

// Blocks the keeper gave back, in order.
std::vector<void*> freed_blocks;

void record_free(void* data) {
    freed_blocks.push_back(data);
    std::free(data);
}

// A real (one-byte) allocation standing for a block of `bytes`: the keeper
// only reads the size it is told.
block_keeper::block labelled(size_t bytes) {
    return {std::malloc(1), bytes};
}

struct keeper_case {
    const char* what;
    size_t budget;
    std::vector<size_t> given;     // in order
    std::optional<size_t> asked;   // a request after them
    std::optional<size_t> handed;  // the size of the block it gets
    std::vector<size_t> freed;     // sizes given back to the system
    size_t kept_after;             // bytes still kept at the end
};

const keeper_case keeper_cases[] = {
    {"exact size", 100, {40, 30, 20}, 30, 30, {}, 60},
    {"closest larger, never a smaller one", 100, {40, 30, 20}, 27, 30, {}, 60},
    {"nothing large enough", 100, {40, 30, 20}, 45, std::nullopt, {}, 90},
    {"more than an eighth larger is not handed", 100, {40, 30}, 33, std::nullopt, {}, 70},
    {"an eighth larger is handed", 100, {36, 30}, 32, 36, {}, 30},
    {"the closer of two that fit", 100, {36, 34}, 32, 34, {}, 36},
    {"the smallest goes past the budget", 100, {60, 30, 20}, 20, std::nullopt, {20}, 90},
    {"an earlier smaller one goes for a larger", 100, {50, 10, 45}, 10, std::nullopt, {10}, 95},
    {"several go until it fits", 100, {20, 15, 10, 90}, 90, 90, {10, 15, 20}, 0},
    {"a block beyond the whole budget", 100, {150, 40}, 150, std::nullopt, {150}, 40},
};

TEST(BlockKeeper, HandsTheClosestFitWithinItsBudget) {
    for (const keeper_case& c : keeper_cases) {
        SCOPED_TRACE(c.what);
        freed_blocks.clear();
        block_keeper keeper(c.budget, record_free);
        keeper.begin_job();
        std::vector<block_keeper::block> blocks;
        for (const size_t bytes : c.given) {
            blocks.push_back(labelled(bytes));
            keeper.give(blocks.back());
        }
        std::vector<size_t> freed;
        for (void* data : freed_blocks) {
            const auto it = std::find_if(blocks.begin(), blocks.end(),
                                         [&](const auto& b) { return b.data == data; });
            ASSERT_NE(it, blocks.end());
            freed.push_back(it->bytes);
        }
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(freed, c.freed);
        EXPECT_LE(keeper.kept_bytes(), c.budget);

        const std::optional<block_keeper::block> got = keeper.take(*c.asked);
        ASSERT_EQ(got.has_value(), c.handed.has_value());
        if (got) {
            EXPECT_EQ(got->bytes, *c.handed);
            EXPECT_GE(got->bytes, *c.asked);
            // The very block given with that size, not one already freed.
            const auto given = std::find_if(blocks.begin(), blocks.end(),
                                            [&](const auto& b) { return b.data == got->data; });
            ASSERT_NE(given, blocks.end());
            EXPECT_EQ(given->bytes, got->bytes);
            EXPECT_EQ(std::count(freed_blocks.begin(), freed_blocks.end(), got->data), 0);
            std::free(got->data);
        }
        EXPECT_EQ(keeper.kept_bytes(), c.kept_after);
        keeper.end_job();
        EXPECT_EQ(keeper.kept_bytes(), 0u);
        EXPECT_EQ(keeper.kept_count(), 0u);
        // Every block given was freed once, except the one handed out.
        EXPECT_EQ(freed_blocks.size(), c.given.size() - (got ? 1 : 0));
    }
}

TEST(BlockKeeper, NeverHandsABlockInUse) {
    freed_blocks.clear();
    block_keeper keeper(100, record_free);
    keeper.begin_job();
    const block_keeper::block a = labelled(30), b = labelled(30);
    keeper.give(a);
    keeper.give(b);
    const std::optional<block_keeper::block> first = keeper.take(30);
    const std::optional<block_keeper::block> second = keeper.take(30);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->data, second->data);
    EXPECT_FALSE(keeper.take(30)) << "both blocks are in use";
    EXPECT_EQ(keeper.reused_bytes(), 60u);
    keeper.give(*first);
    const std::optional<block_keeper::block> again = keeper.take(30);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data, first->data);
    keeper.give(*again);
    keeper.give(*second);
    keeper.end_job();
    EXPECT_EQ(freed_blocks.size(), 2u);
}

TEST(BlockKeeper, KeepsOnlyWhileAJobIsOpen) {
    freed_blocks.clear();
    block_keeper keeper(100, record_free);
    keeper.give(labelled(10));
    EXPECT_EQ(freed_blocks.size(), 1u) << "outside a job a block is freed at once";
    keeper.begin_job();
    keeper.begin_job();
    keeper.give(labelled(10));
    keeper.end_job();
    EXPECT_EQ(keeper.kept_bytes(), 10u) << "another job is still open";
    keeper.end_job();
    EXPECT_EQ(keeper.kept_bytes(), 0u);
    EXPECT_EQ(freed_blocks.size(), 2u);
    keeper.end_job();  // an unmatched end changes nothing
    keeper.give(labelled(10));
    EXPECT_EQ(freed_blocks.size(), 3u);
}

// A job's own budget holds while it is open (the smallest of those open), a
// smaller one gives back the smallest kept blocks at once, and the keeper's
// own budget returns when the last job ends.
TEST(BlockKeeper, AJobsBudgetHoldsWhileItIsOpen) {
    freed_blocks.clear();
    block_keeper keeper(100, record_free);
    keeper.begin_job(300);
    EXPECT_EQ(keeper.budget(), 300u);
    for (const size_t bytes : {120, 90, 60}) {
        keeper.give(labelled(bytes));
    }
    EXPECT_EQ(keeper.kept_bytes(), 270u) << "within the job's budget, beyond the keeper's";
    keeper.begin_job(200);
    EXPECT_EQ(keeper.budget(), 200u);
    EXPECT_EQ(keeper.kept_bytes(), 120u) << "the two smallest went for the smaller budget";
    EXPECT_EQ(freed_blocks.size(), 2u);
    keeper.begin_job(250);
    EXPECT_EQ(keeper.budget(), 200u) << "the smallest budget of the open jobs";
    keeper.end_job();
    keeper.end_job();
    keeper.end_job();
    EXPECT_EQ(keeper.kept_bytes(), 0u);
    EXPECT_EQ(keeper.budget(), 100u);
    EXPECT_EQ(freed_blocks.size(), 3u);
}

// Fewer workers keep more: the four-worker budget times four over the
// workers, never below the four-worker budget.
TEST(StageBlocks, TheBudgetGrowsAsTheWorkersFall) {
    const struct {
        int workers;
        size_t budget;
    } cases[] = {{0, size_t{512} << 20},       {1, size_t{512} << 20}, {2, size_t{256} << 20},
                 {3, (size_t{512} << 20) / 3}, {4, size_t{128} << 20}, {16, size_t{128} << 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(stage_block_budget_for(c.workers), c.budget) << c.workers << " workers";
        const keep_stage_blocks job(c.workers);
        EXPECT_EQ(stage_block_keeper().budget(), c.budget) << c.workers << " workers";
    }
}

// Outside a chunk's pool, a work buffer of a whole stage (above 16 MiB) gets
// the block a released one left within a job, and outside a job none is
// kept. Within a pool it is the pool's arena's, never the keeper's.
TEST(StageBlocks, LargeWorkBuffersOutsideAPoolAreKeptWithinAJob) {
    block_keeper& keeper = stage_block_keeper();
    constexpr int64_t floats = int64_t{5} << 20;  // 20 MiB
    float* first_block = nullptr;
    {
        const keep_stage_blocks job(1);
        {
            work_buffer first(floats);
            first_block = first.data();
        }
        EXPECT_EQ(keeper.kept_count(), 1u);
        work_buffer again(floats - 1000);
        EXPECT_EQ(again.data(), first_block);
        EXPECT_EQ(keeper.kept_count(), 0u);
        again.data()[floats - 1001] = 2.0f;
        EXPECT_EQ(again.data()[floats - 1001], 2.0f);
        {
            scratch_pool pool;
            const scratch_scope scope(&pool);
            { const work_buffer pooled(floats); }
            EXPECT_EQ(keeper.kept_count(), 0u) << "a pool's block went to the keeper";
            EXPECT_TRUE(pool.free_blocks.empty()) << "a large block in the small blocks' list";
            EXPECT_EQ(pool.arena.blocks_off_plan(), 1);
        }
    }
    EXPECT_EQ(keeper.kept_bytes(), 0u);
    { const work_buffer outside(floats); }
    EXPECT_EQ(keeper.kept_count(), 0u);
}

TEST(StageTensor, ALaterTensorOfTheSameSizeGetsAReleasedBlockWithinAJob) {
    block_keeper& keeper = stage_block_keeper();
    const int64_t rows = 512, frames = 336;  // 48 x 512 x 336 floats: 33 MB
    float* first_block = nullptr;
    {
        const keep_stage_blocks job(4);
        stage_tensor held(48, rows, frames);
        stage_tensor first(48, rows, frames);
        first_block = first.data();
        EXPECT_NE(held.data(), first_block);
        first.release();
        EXPECT_EQ(keeper.kept_count(), 1u);
        stage_tensor smaller(48, rows / 2, frames);
        EXPECT_NE(smaller.data(), first_block) << "twice the size asked is not handed";
        stage_tensor again(48, rows, frames);
        EXPECT_EQ(again.data(), first_block);
        EXPECT_EQ(keeper.kept_count(), 0u);
        again(47, rows - 1, frames - 1) = 1.0f;
        EXPECT_EQ(again.data()[again.size() - 1], 1.0f);
    }
    EXPECT_EQ(keeper.kept_bytes(), 0u) << "the job's end gives every kept block back";
    stage_tensor outside(48, rows, frames);
    outside.release();
    EXPECT_EQ(keeper.kept_count(), 0u);
}

}  // namespace
}  // namespace separation
