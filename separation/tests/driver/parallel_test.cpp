// Splitting a block over worker threads: how many parts, what each part sees,
// how they are blended back, and how a worker's failure reaches the caller.
#include "parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "block_recycler.hpp"
#include "fake_network.hpp"
#include "host_callbacks.hpp"

namespace separation::testing {
namespace {

using Eigen::Index;

TEST(choose_thread_count, takes_the_largest_viable_split_not_above_the_request) {
    struct count_case {
        int32_t frames;
        int32_t requested;
        int32_t parts;
    };
    const count_case cases[] = {
        {10000000, 0, 1},  {10000000, 1, 1},  {10000000, -4, 1}, {10000000, 40, 16},
        {132299, 2, 2},    {132298, 2, 1},    {198448, 3, 3},    {198447, 3, 2},
        {1000000, 16, 15}, {1058385, 16, 16}, {3, 4, 1},
    };
    for (const count_case& c : cases) {
        EXPECT_EQ(choose_thread_count(c.frames, c.requested), c.parts)
            << c.frames << " / " << c.requested;
    }
}

TEST(build_part_inputs, write_every_column_of_a_block_an_earlier_part_handed_back) {
    // Blocks of the inputs' size, full of another segment's values, wait in the recycler:
    // the inputs made from them hold exactly what fresh ones hold, the last part's columns
    // past the block's end zeros included (left over, they would shift its mean).
    stereo_block block(2, 132300 + 1000);
    for (Index t = 0; t < block.cols(); ++t) {
        block(0, t) = static_cast<float>(t % 977) * 0.5f + 1.0f;
        block(1, t) = static_cast<float>(t % 613) * 0.25f - 3.0f;
    }
    const std::vector<stereo_block> fresh = build_part_inputs(block, 2);
    block_recycler recycler;
    for (const stereo_block& input : fresh) {
        recycler.give(stereo_block::Constant(2, input.cols(), 7.0f));
    }
    const std::vector<stereo_block> reused = build_part_inputs(block, 2, &recycler);
    ASSERT_EQ(recycler.kept(), 0u) << "the inputs were not made from the kept blocks";
    ASSERT_EQ(reused.size(), fresh.size());
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        EXPECT_TRUE(reused[j] == fresh[j]) << "part " << j;
    }
    EXPECT_TRUE(fresh.back().rightCols(33075).isZero()) << "the block ends in the last part";
}

TEST(build_part_inputs, give_every_part_its_neighbours_as_context) {
    stereo_block block(2, 132300);
    for (Index t = 0; t < block.cols(); ++t) {
        block(0, t) = static_cast<float>(t + 1);
        block(1, t) = -static_cast<float>(t + 1);
    }
    const std::vector<stereo_block> inputs = build_part_inputs(block, 2);
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(inputs[0].cols(), 66150 + 2 * 33075);
    ASSERT_EQ(inputs[1].cols(), 66150 + 2 * 33075);
    // Part 0: 33,075 copies of frame 0, its own frames, then part 1's first frames.
    EXPECT_TRUE((inputs[0].leftCols(33075).row(0).array() == 1.0f).all());
    EXPECT_TRUE((inputs[0].leftCols(33075).row(1).array() == -1.0f).all());
    EXPECT_EQ(inputs[0].rightCols(66150 + 33075), block.leftCols(66150 + 33075));
    // Part 1: part 0's last frames, its own frames, then 33,075 zero columns.
    EXPECT_EQ(inputs[1].leftCols(33075 + 66150), block.rightCols(33075 + 66150));
    EXPECT_TRUE(inputs[1].rightCols(33075).isZero(0.0f));
}

TEST(merge_parts, blends_neighbouring_parts_with_position_weights) {
    // One source; part 0 says 1 everywhere, part 1 says 3.
    const int32_t frames = 132300;
    std::vector<stem_block> parts(2, stem_block(1, 2, 66150 + 2 * 33075));
    parts[0].setConstant(1.0f);
    parts[1].setConstant(3.0f);
    const stem_block merged = merge_parts(parts, frames);
    ASSERT_EQ(merged.dimension(2), frames);
    for (const Index t : {Index{0}, Index{33074}}) {
        EXPECT_FLOAT_EQ(merged(0, 0, t), 1.0f) << t;
    }
    for (const Index t : {Index{33075}, Index{50000}, Index{66149}}) {
        EXPECT_FLOAT_EQ(merged(0, 1, t), 2.0f) << t;  // equal weights: the plain mean
    }
    for (const Index t : {Index{66150}, Index{80000}, Index{99224}}) {
        const float w0 = static_cast<float>(99225 - t) / 33075.0f;
        EXPECT_NEAR(merged(0, 0, t), (w0 * 1.0f + 3.0f) / (w0 + 1.0f), 1e-5) << t;
    }
    for (const Index t : {Index{99225}, Index{132299}}) {
        EXPECT_FLOAT_EQ(merged(0, 0, t), 3.0f) << t;
    }
}

// Four parts of 100,000 frames; a failing part is marked by an anti-phase
// spike of 1,000 + its index in the middle of its own frames, where no
// neighbour's context reaches.
struct marked_block {
    stereo_block block = stereo_block::Zero(2, 400000);
    void mark(int part) {
        const Index t = part * 100000 + 50000;
        block(0, t) = 1000.0f + static_cast<float>(part);
        block(1, t) = -block(0, t);
    }
};

void throw_on_marker(const Eigen::MatrixXf& mix) {
    const float peak = mix.row(0).maxCoeff();
    if (peak >= 1000.0f) {
        throw std::runtime_error("part " + std::to_string(static_cast<int>(peak) - 1000));
    }
}

TEST(infer_parallel, raises_the_lowest_failing_part_after_every_worker_has_run) {
    const std::vector<std::vector<int>> failing = {{2}, {1, 3}, {3, 0}};
    for (const std::vector<int>& parts : failing) {
        std::atomic<int> attempts{0};
        const gain_network network(unit_gains(4), [&attempts](const Eigen::MatrixXf& mix) {
            ++attempts;
            throw_on_marker(mix);
        });
        marked_block input;
        for (const int part : parts) {
            input.mark(part);
        }
        const shift_source shift = [] { return 0; };
        const int lowest = *std::min_element(parts.begin(), parts.end());
        try {
            infer_parallel(block_inference{network, shift}, input.block, 4, "");
            ADD_FAILURE() << "no failure raised";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "part " + std::to_string(lowest));
        }
        EXPECT_EQ(attempts.load(), 4);  // every part ran to its end
    }
}

TEST(infer_parallel, matches_the_same_parts_separated_one_after_another) {
    const gain_network network(std::vector<float>{0.5f, 1.0f, 2.0f, -1.0f});
    const stereo_block block =
        stereo_block::Random(2, 300000) + stereo_block::Constant(2, 300000, 0.2f);
    const shift_source shift = [] { return 4321; };
    const block_inference inference{network, shift};
    const stem_block parallel = infer_parallel(inference, block, 3, "");

    std::vector<stem_block> sequential;
    for (const stereo_block& input : build_part_inputs(block, 3)) {
        sequential.push_back(infer_normalized(inference, input, silent_progress{}));
    }
    const stem_block expected = merge_parts(sequential, 300000);
    const Eigen::Tensor<bool, 0> same = (parallel == expected).all();
    EXPECT_TRUE(same());
}

TEST(infer_parallel, skips_a_last_chunk_that_holds_only_zeros_after_the_block) {
    // Two parts of 179,785 frames; with no shift each part's window is
    // 22,050 + 33,075 + 179,785 + 33,075 = 267,985 frames, two chunks. The
    // second chunk of the last part (its last 10,000 frames) lies wholly in
    // the zeros after the block, whose stems are dropped; the first part's
    // second chunk holds real context and runs.
    const int32_t frames = 2 * 179785;
    const stereo_block block = stereo_block::Random(2, frames);
    const shift_source shift = [] { return 0; };
    const chunk_mean_network network(4);
    const stem_block parallel = infer_parallel(block_inference{network, shift}, block, 2, "");
    EXPECT_EQ(network.runs(), 3);

    const chunk_mean_network everything(4);
    std::vector<stem_block> unskipped;
    for (const stereo_block& input : build_part_inputs(block, 2)) {
        unskipped.push_back(
            infer_normalized(block_inference{everything, shift}, input, silent_progress{}));
    }
    EXPECT_EQ(everything.runs(), 4);
    const stem_block expected = merge_parts(unskipped, frames);
    const Eigen::Tensor<bool, 0> same = (parallel == expected).all();
    EXPECT_TRUE(same());
}

TEST(spare_threads_per_part, go_to_the_parts_only_when_every_part_gets_as_many) {
    struct spare_case {
        int32_t requested;
        int32_t parts;
        int32_t spare;
    };
    const spare_case cases[] = {{1, 1, 0}, {2, 1, 1}, {4, 1, 3},   {4, 2, 1},   {4, 3, 0},
                                {4, 4, 0}, {8, 3, 1}, {40, 1, 15}, {16, 15, 0}, {0, 1, 0}};
    for (const spare_case& c : cases) {
        EXPECT_EQ(spare_threads_per_part(c.requested, c.parts), c.spare)
            << c.requested << " / " << c.parts;
    }
}

TEST(part_kept_columns, drop_the_first_parts_copies_and_the_zeros_after_the_block) {
    // 132,300 frames in two parts of 66,150: each input has 132,300 columns.
    EXPECT_EQ(part_kept_columns(132300, 2, 0).begin, 33075);
    EXPECT_EQ(part_kept_columns(132300, 2, 0).end, 132300);
    EXPECT_EQ(part_kept_columns(132300, 2, 1).begin, 0);
    EXPECT_EQ(part_kept_columns(132300, 2, 1).end, 99225);
    // A last part shorter than the others: 132,299 frames leave it 66,149.
    EXPECT_EQ(part_kept_columns(132299, 2, 1).end, 99224);
    // Three parts: the middle one keeps everything.
    EXPECT_EQ(part_kept_columns(300000, 3, 1).begin, 0);
    EXPECT_EQ(part_kept_columns(300000, 3, 1).end, 100000 + 2 * 33075);
}

}  // namespace
}  // namespace separation::testing
