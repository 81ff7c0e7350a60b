// The driver's recycler hands a block back out only for a block of its size, and keeps the
// latest few of each kind.
#include "block_recycler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace separation {
namespace {

TEST(BlockRecycler, ABlockServesAgainOnlyForItsOwnSize) {
    block_recycler recycler;
    stem_block stems = recycler.stems(4, 1000);
    const float* stems_memory = stems.data();
    stereo_block stereo = recycler.stereo(500);
    const float* stereo_memory = stereo.data();
    recycler.give(std::move(stems));
    recycler.give(std::move(stereo));
    EXPECT_EQ(recycler.kept(), 2u);

    const stem_block other_sources = recycler.stems(6, 1000);
    const stem_block other_length = recycler.stems(4, 999);
    const stereo_block other_columns = recycler.stereo(501);
    EXPECT_NE(other_sources.data(), stems_memory);
    EXPECT_NE(other_length.data(), stems_memory);
    EXPECT_NE(other_columns.data(), stereo_memory);
    EXPECT_EQ(recycler.kept(), 2u);

    const stem_block again = recycler.stems(4, 1000);
    EXPECT_EQ(again.data(), stems_memory);
    EXPECT_EQ(again.dimension(0), 4);
    EXPECT_EQ(again.dimension(1), 2);
    EXPECT_EQ(again.dimension(2), 1000);
    const stereo_block stereo_again = recycler.stereo(500);
    EXPECT_EQ(stereo_again.data(), stereo_memory);
    EXPECT_EQ(recycler.kept(), 0u);
}

TEST(BlockRecycler, KeepsTheLatestFewOfEachKind) {
    block_recycler recycler;
    std::vector<const float*> given;
    for (std::size_t i = 0; i < block_recycler::most_kept + 3; ++i) {
        stem_block block(2, 2, 100);
        given.push_back(block.data());
        recycler.give(std::move(block));
    }
    recycler.give(stem_block());  // an empty block is not kept
    recycler.give(stereo_block(2, 100));
    EXPECT_EQ(recycler.kept(), block_recycler::most_kept + 1);
    // The ones handed out again are the latest given, the oldest three went.
    std::vector<const float*> latest(given.end() - block_recycler::most_kept, given.end());
    std::vector<stem_block> taken;
    for (std::size_t i = 0; i < block_recycler::most_kept; ++i) {
        taken.push_back(recycler.stems(2, 100));
        EXPECT_NE(std::find(latest.begin(), latest.end(), taken.back().data()), latest.end());
    }
    EXPECT_EQ(recycler.kept(), 1u);
}

}  // namespace
}  // namespace separation
