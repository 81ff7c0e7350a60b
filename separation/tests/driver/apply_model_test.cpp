// Normalisation, the random lead of silence and the overlapping chunks of one block.
#include "apply_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "fake_network.hpp"
#include "host_callbacks.hpp"

namespace separation::testing {
namespace {

using Eigen::Index;

// Records every padded chunk the network is given.
struct chunk_recorder {
    // Holds copies, so a recorded chunk stays as it was even if the caller reuses its buffer for
    // the next one.
    std::vector<Eigen::MatrixXf> chunks;
    // The hook captures this recorder by address, so the recorder must outlive the network. The
    // tests declare it first for that reason.
    chunk_hook hook() {
        return [this](const Eigen::MatrixXf& mix) { chunks.push_back(mix); };
    }
};

// Runs a block through the whole path with a fixed draw in place of a random one. The lead of
// silence is 22,050 - shift zeros, so 22,049 gives the shortest lead used here, one zero, and 0
// the longest.
stem_block run_block(const chunk_network& network, const stereo_block& block, int shift,
                     progress_fn progress = silent_progress{}) {
    const shift_source draw = [shift] { return shift; };
    return infer_normalized(block_inference{network, draw}, block, std::move(progress));
}

// Nonzero columns of a recorded chunk, as [first, last].
std::pair<Index, Index> nonzero_span(const Eigen::MatrixXf& chunk) {
    // An all-zero chunk leaves both ends at -1.
    Index first = -1;
    Index last = -1;
    for (Index t = 0; t < chunk.cols(); ++t) {
        // A column counts when either channel is nonzero, and zeros between the first and last
        // such column do not split the span.
        if (chunk(0, t) != 0.0f || chunk(1, t) != 0.0f) {
            first = first < 0 ? t : first;
            last = t;
        }
    }
    return {first, last};
}

// Five zeros around three columns split into 5 / 2 = 2 on the left and the remaining 3 on the
// right. The target starts out filled with 9, so a padding column that was not written would show
// up. With no padding, the source must fill the target exactly.
TEST(pad_centered, puts_the_odd_zero_on_the_right) {
    const stereo_block source = stereo_block::Constant(2, 3, 1.0f);
    Eigen::MatrixXf padded = Eigen::MatrixXf::Constant(2, 8, 9.0f);
    EXPECT_EQ(pad_centered(padded, source, 5), std::make_pair(2, 3));
    const Eigen::RowVectorXf expected{{0, 0, 1, 1, 1, 0, 0, 0}};
    EXPECT_EQ(padded.row(0), expected);
    EXPECT_EQ(padded.row(1), expected);

    Eigen::MatrixXf exact(2, 3);
    EXPECT_EQ(pad_centered(exact, source, 0), std::make_pair(0, 0));
    EXPECT_EQ(exact, source);
}

// Sample i of the rising half weighs (i + 1) / 171,990, and the falling half mirrors it, so
// weight[i] equals weight[343979 - i]. The length is even, which puts the peak on two samples,
// 171,989 and 171,990, and the ends are small but not zero.
TEST(chunk_weight, rises_to_one_in_the_middle_and_falls_back) {
    const std::vector<float> weight = make_chunk_weight();
    ASSERT_EQ(weight.size(), 343980u);
    EXPECT_FLOAT_EQ(weight[0], 1.0f / 171990.0f);
    EXPECT_EQ(weight[171989], 1.0f);
    EXPECT_EQ(weight[171990], 1.0f);
    EXPECT_FLOAT_EQ(weight[343979], 1.0f / 171990.0f);
    EXPECT_FLOAT_EQ(weight[1000], 1001.0f / 171990.0f);
    EXPECT_FLOAT_EQ(weight[343979 - 1000], 1001.0f / 171990.0f);
}

TEST(apply_model_split, cuts_a_block_into_chunks_three_quarters_apart) {
    // With the largest shift (22,049) the network sees one zero before the block.
    struct split_case {
        Index frames;
        std::size_t chunks;
    };
    // Chunks start every 257,985 samples, three quarters of 343,980, and the split sees frames + 1
    // samples. 257,984 frames make exactly one step, and one more frame starts a second chunk.
    // 343,979 frames would fill a single chunk but still make two, because the count follows the
    // step and not the chunk length. 515,970 frames pass the second step and make three.
    const split_case cases[] = {{257984, 1}, {257985, 2}, {343979, 2}, {515969, 2}, {515970, 3}};
    for (const split_case& c : cases) {
        chunk_recorder recorder;
        const gain_network network(unit_gains(4), recorder.hook());
        const stereo_block block = stereo_block::Random(2, c.frames);
        const stem_block stems = run_block(network, block, 22049);
        EXPECT_EQ(recorder.chunks.size(), c.chunks) << c.frames;
        // The lead must be cut off again, so the stems are as long as the block.
        EXPECT_EQ(stems.dimension(2), c.frames);
    }
}

// The block and its one zero make 257,986 samples, so the second chunk starts at 257,985 and holds
// a single one. Its 343,979 zeros split into 171,989 on the left and 171,990 on the right, which
// puts the sample in column 171,989.
TEST(apply_model_split, a_one_sample_last_chunk_sits_in_the_middle_of_its_zeros) {
    chunk_recorder recorder;
    const gain_network network(unit_gains(4), recorder.hook());
    // Samples lie between 0.15 and 0.35, so the block has a clear mean that must be taken off
    // before the network and added back for the stems to equal the block.
    const stereo_block block =
        stereo_block::Constant(2, 257985, 0.25f) + stereo_block::Random(2, 257985) * 0.1f;
    const stem_block stems = run_block(network, block, 22049);
    ASSERT_EQ(recorder.chunks.size(), 2u);
    EXPECT_EQ(nonzero_span(recorder.chunks[1]), std::make_pair(Index{171989}, Index{171989}));
    // The first chunk holds the one zero of lead and the whole block, centred
    // in 85,994 zeros of padding.
    EXPECT_EQ(nonzero_span(recorder.chunks[0]),
              std::make_pair(Index{42998}, Index{42997 + 257985}));
    for (Index t = 0; t < block.cols(); ++t) {
        ASSERT_NEAR(stems(0, 0, t), block(0, t), 1e-6) << t;
        ASSERT_NEAR(stems(3, 1, t), block(1, t), 1e-6) << t;
    }
}

// Kept columns of `stems` equal those of `reference`, bit for bit.
bool same_columns(const stem_block& stems, const stem_block& reference, kept_columns kept) {
    // The range is half-open, and an empty one compares equal.
    for (Index t = kept.begin; t < kept.end; ++t) {
        for (Index c = 0; c < 2; ++c) {
            for (Index s = 0; s < stems.dimension(0); ++s) {
                if (stems(s, c, t) != reference(s, c, t)) {
                    return false;
                }
            }
        }
    }
    return true;
}

TEST(apply_model_split, runs_only_the_chunks_that_hold_kept_columns) {
    // 600,000 frames: chunks at 0, 257,985 and 515,970.
    struct kept_case {
        kept_columns kept;
        int chunks;
    };
    // The chunks cover columns from 0 to 343,979, from 257,985 and from 515,970 to the end. The
    // end of a range is exclusive, so 515,970 leaves the third chunk out and 515,971 brings it in.
    // Column 343,979 is the last of the first chunk and also lies in the second, hence two runs;
    // from 343,980 on the first is not needed. The very last column lies in both the second and
    // the third.
    const kept_case cases[] = {
        {{0, 600000}, 3},      {{0, 515970}, 2},      {{0, 515971}, 3},      {{300000, 400000}, 2},
        {{343980, 600000}, 2}, {{343979, 343980}, 2}, {{599999, 600000}, 2},
    };
    const stereo_block block = stereo_block::Random(2, 600000);
    // This network's output depends on the chunk's mean, so leaving out a chunk that overlaps a
    // kept column would change the stems and not just the run count.
    const chunk_mean_network everything(4);
    const stem_block reference = apply_model_split(everything, block, silent_progress{});
    ASSERT_EQ(everything.runs(), 3);
    for (const kept_case& c : cases) {
        // A new network for each case, because runs() keeps counting over its lifetime.
        const chunk_mean_network network(4);
        const stem_block stems = apply_model_split(network, block, silent_progress{}, c.kept);
        EXPECT_EQ(network.runs(), c.chunks) << c.kept.begin << " .. " << c.kept.end;
        EXPECT_TRUE(same_columns(stems, reference, c.kept)) << c.kept.begin << " .. " << c.kept.end;
    }
}

TEST(apply_model_shift, kept_columns_follow_the_lead_of_silence) {
    // 300,000 frames after a lead of 22,050 - shift zeros make two chunks; the
    // second (from 257,985 on) holds the block's columns from 235,935 + shift.
    const stereo_block block = stereo_block::Random(2, 300000);
    for (const int shift : {0, 20000}) {
        const shift_source draw = [shift] { return shift; };
        const chunk_mean_network everything(4);
        const stem_block reference =
            apply_model_shift(block_inference{everything, draw}, block, silent_progress{});
        ASSERT_EQ(everything.runs(), 2);
        // The second chunk's first column, counted in the block: 235,935 for shift 0 and 255,935
        // for shift 20,000. A range that ends there needs one chunk, and one column more needs
        // both, so an end that is not moved by the lead would give the wrong count.
        const Index first_of_second = 257985 - (22050 - shift);
        for (const Index end : {first_of_second, first_of_second + 1}) {
            const chunk_mean_network network(4);
            const kept_columns kept{0, end};
            const stem_block stems =
                apply_model_shift(block_inference{network, draw}, block, silent_progress{}, kept);
            EXPECT_EQ(network.runs(), end > first_of_second ? 2 : 1) << shift << " " << end;
            EXPECT_TRUE(same_columns(stems, reference, kept)) << shift << " " << end;
        }
    }
}

TEST(apply_model_shift, the_lead_of_silence_follows_the_drawn_offset) {
    for (const int shift : {0, 1000, 22049}) {
        chunk_recorder recorder;
        const gain_network network(unit_gains(4), recorder.hook());
        const stereo_block block =
            stereo_block::Constant(2, 50000, 1.0f) + stereo_block::Random(2, 50000);
        run_block(network, block, shift);
        ASSERT_EQ(recorder.chunks.size(), 1u);
        // For shift 0 the window is 72,050 samples and starts at column 135,965, so the block
        // begins at 158,015 and ends at 208,014.
        const Index window = 50000 + 22050 - shift;
        const Index left = (343980 - window) / 2;
        // The window holds 22,050 - shift zeros, then the block.
        EXPECT_EQ(nonzero_span(recorder.chunks[0]).first, left + 22050 - shift) << shift;
        EXPECT_EQ(nonzero_span(recorder.chunks[0]).second, left + window - 1) << shift;
    }
}

TEST(infer_normalized, scales_by_the_sample_standard_deviation_of_the_mono_reference) {
    chunk_recorder recorder;
    const gain_network network(unit_gains(4), recorder.hook());
    stereo_block block(2, 10);
    for (int t = 0; t < 10; ++t) {
        block(0, t) = static_cast<float>(t + 1);
        block(1, t) = static_cast<float>(t + 1);
    }
    const stem_block stems = run_block(network, block, 22049);
    ASSERT_EQ(recorder.chunks.size(), 1u);
    // Both channels hold 1 to 10, so their mono mix does too: the mean is 5.5, the squared
    // deviations add up to 82.5, and dividing by n - 1 = 9 gives a deviation of about 3.03.
    // Dividing by 10 would fail the checks below.
    const float std_dev = std::sqrt(82.5f / 9.0f);
    // The window is one zero and ten frames; it starts at 343,969 / 2 = 171,984, and the added 1
    // steps over the zero.
    const Index first = (343980 - 11) / 2 + 1;
    for (int t = 0; t < 10; ++t) {
        EXPECT_FLOAT_EQ(recorder.chunks[0](0, first + t),
                        (static_cast<float>(t + 1) - 5.5f) / std_dev)
            << t;
        EXPECT_FLOAT_EQ(recorder.chunks[0](1, first + t),
                        (static_cast<float>(t + 1) - 5.5f) / std_dev)
            << t;
        EXPECT_NEAR(stems(2, 0, t), static_cast<float>(t + 1), 1e-5) << t;
    }
}

// A deviation of zero, or one with n - 1 = 0 below the line, cannot be divided by, so the scale
// becomes one and only the mean is still removed and restored. A constant 0.75 therefore reaches
// the network as 0 and comes back as 0.75.
TEST(infer_normalized, unusable_deviations_fall_back_to_one) {
    struct fallback_case {
        const char* label;
        stereo_block block;
        float network_sees;  // the first sample as the network gets it
        float stems_hold;    // the first sample of every stem
    };
    stereo_block opposite(2, 4);
    // Eigen fills row by row, so the first four values are one channel and the last four their
    // negatives. The mono mix is zero throughout, and the samples pass through unchanged.
    opposite << 0.5f, -0.25f, 0.125f, 1.0f, -0.5f, 0.25f, -0.125f, -1.0f;
    const fallback_case cases[] = {
        {"silence", stereo_block::Zero(2, 1000), 0.0f, 0.0f},
        {"constant", stereo_block::Constant(2, 1000, 0.75f), 0.0f, 0.75f},
        {"opposite channels", opposite, 0.5f, 0.5f},
        {"single frame", stereo_block::Constant(2, 1, 3.0f), 0.0f, 3.0f},
    };
    for (const fallback_case& c : cases) {
        chunk_recorder recorder;
        const gain_network network(unit_gains(4), recorder.hook());
        const stem_block stems = run_block(network, c.block, 0);
        // Shift 0 puts 22,050 zeros before the block. For the single frame the window is 22,051
        // samples, starts at column 160,964 and has the frame at 183,014.
        const Index window = c.block.cols() + 22050;
        const Index first = (343980 - window) / 2 + 22050;
        EXPECT_EQ(recorder.chunks[0](0, first), c.network_sees) << c.label;
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(stems(s, 0, 0), c.stems_hold) << c.label;
        }
    }
}

TEST(apply_model_split, hands_every_chunk_its_share_of_the_progress) {
    std::vector<float> bases;
    const gain_network network(unit_gains(4));
    const progress_fn record = [&bases](float fraction, const std::string& message) {
        // Other messages may arrive through the same callback; only those of the fake network mark
        // where a chunk's share begins.
        if (message == "fake chunk") {
            bases.push_back(fraction);
        }
    };
    // 600,000 frames and a lead of 22,050 make three chunks, so each is given a third of the
    // progress.
    run_block(network, stereo_block::Random(2, 600000), 0, record);
    const float span = 1.0f / 3.0f;
    // The vectors compare exactly, so the bases must be these very floats and not merely close to
    // them.
    EXPECT_EQ(bases, (std::vector<float>{0.0f, span, span + span}));
}

TEST(workspace_shelf, blocks_reuse_kept_workspaces_and_get_the_stems_of_fresh_ones) {
    // Blocks of one and of two chunks, a short one after a long one (its
    // window and weight sums shrink), then spare threads that need another
    // session: each one's stems are those of a block run in its own workspace.
    // Every stem of a chunk carries the chunk's mean, so a column left over
    // from an earlier block would show in all of them.
    const chunk_mean_network network(4);
    int shift = 0;
    // Captures by reference, so setting shift before a block changes its draw.
    const shift_source draw = [&shift] { return shift; };
    struct step {
        Index frames;
        int shift;  // a longer lead of silence than the block before: its columns held audio
        int spare_threads;
        int sessions_opened_after;
    };
    // The last number is the running total of sessions. The first three blocks share one, the step
    // to two spare threads opens a second, and the return to none opens a third, because the
    // workspace no longer holds the first session.
    const step steps[] = {{300000, 20000, 0, 1}, {90000, 100, 0, 1},    {200000, 15000, 0, 1},
                          {120000, 3, 2, 2},     {100000, 22049, 2, 2}, {80000, 9000, 0, 3}};
    workspace_shelf shelf;
    for (const step& s : steps) {
        SCOPED_TRACE(s.frames);
        shift = s.shift;
        const stereo_block block = stereo_block::Random(2, s.frames) * 0.3f;
        block_inference with_shelf{network, draw, s.spare_threads, &shelf};
        const stem_block kept = infer_normalized(with_shelf, block, silent_progress{});
        EXPECT_EQ(network.sessions_opened(), s.sessions_opened_after);
        // The block must hand its workspace back, and later blocks must take that one instead of
        // adding another.
        EXPECT_EQ(shelf.idle_count(), 1u);
        // A separate network keeps the sessions of the comparison run out of the count above. It
        // uses the same draw, so both runs get the same lead.
        const chunk_mean_network fresh_network(4);
        const stem_block fresh = infer_normalized(
            block_inference{fresh_network, draw, s.spare_threads}, block, silent_progress{});
        // Equal sizes are required first, since memcmp reads the same number of bytes from both.
        ASSERT_EQ(kept.size(), fresh.size());
        EXPECT_EQ(std::memcmp(kept.data(), fresh.data(), kept.size() * sizeof(float)), 0);
    }
}

TEST(workspace_shelf, holds_as_many_workspaces_as_blocks_ran_at_once) {
    workspace_shelf shelf;
    std::unique_ptr<block_workspace> first = shelf.take(0);
    // No block runs here, so the test sets by hand the spare thread count that a workspace is
    // matched by.
    first->session_spares = 0;
    std::unique_ptr<block_workspace> second = shelf.take(1);
    second->session_spares = 1;
    EXPECT_EQ(shelf.idle_count(), 0u);
    // The owning pointer is moved into the shelf below, so the address is kept to recognise the
    // workspace when it is lent again.
    block_workspace* const with_one = second.get();
    shelf.put(std::move(first));
    shelf.put(std::move(second));
    EXPECT_EQ(shelf.idle_count(), 2u);
    // The one whose session has the spare threads asked for is lent first.
    std::unique_ptr<block_workspace> again = shelf.take(1);
    EXPECT_EQ(again.get(), with_one);
    EXPECT_EQ(shelf.idle_count(), 1u);
}

}  // namespace
}  // namespace separation::testing
