// Merging a segment's parts as they end: the window receives the bits that
// merging the whole block at once gives, whatever order the parts end in.
#include "part_merger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "parallel.hpp"
#include "segment_window.hpp"

namespace separation::testing {
namespace {

using Eigen::Index;

// Fills each part with uniform values in [-1.5, 1.5) from a seeded generator, so a run can be
// repeated. A block holds the part's own frames plus part_overlap columns of context on either
// side, the layout merge_parts expects.
std::vector<stem_block> random_parts(int32_t frames, int32_t parts, Index sources, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    const int32_t length = part_length(frames, parts);
    std::vector<stem_block> results;
    for (int32_t j = 0; j < parts; ++j) {
        // The last part takes whatever the others leave: 198,448 frames in three parts of 66,150
        // leave it 66,148.
        const int32_t own = std::min(length, frames - j * length);
        stem_block part(sources, 2, own + 2 * part_overlap);
        for (Index k = 0; k < part.size(); ++k) {
            part.data()[k] = value(generator);
        }
        // Negative zero equals 0.0f under == but has other bits, which only a byte comparison can
        // tell apart.
        part.data()[0] = -0.0f;
        results.push_back(std::move(part));
    }
    return results;
}

// A stand-in for a segment's cross-fade: some columns left out, the rest weighed.
float fade(int32_t t) {
    // Frame 3 gives 0 and is skipped; frame 1000 gives 0.25, since 1000 % 7 is 6 and 1000 % 1000
    // is 0. The other weights stay below 1.26.
    return t % 7 == 3 ? 0.0f : 0.25f + static_cast<float>(t % 1000) / 997.0f;
}

// Flushes the window into one file per stem and returns the files' contents joined in stem order,
// so two windows can be compared bit for bit.
std::string flushed_bytes(segment_window& window, int32_t frames, int stems,
                          const std::filesystem::path& folder, const std::string& name) {
    std::vector<stem_output> outputs(static_cast<std::size_t>(stems));
    std::vector<std::filesystem::path> paths;
    for (int s = 0; s < stems; ++s) {
        paths.push_back(folder / (name + std::to_string(s)));
        outputs[static_cast<std::size_t>(s)].stream.open(paths.back(), std::ios::binary);
    }
    EXPECT_TRUE(window.flush(frames, outputs));
    std::string bytes;
    for (int s = 0; s < stems; ++s) {
        // Closing writes out what the stream still buffers; without it the read below could miss
        // the end of the file.
        outputs[static_cast<std::size_t>(s)].stream.close();
        std::ifstream in(paths[static_cast<std::size_t>(s)], std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

TEST(part_merger, gives_the_windows_bits_of_merging_the_whole_block_in_any_end_order) {
    struct merge_case {
        int32_t frames;
        int32_t parts;
        Index sources;
        std::vector<int32_t> order;
    };
    // In the two- and three-part splits a part is just twice the overlap long, so the middle one
    // of three has no columns to itself and each of its frames is blended with a neighbour.
    const merge_case cases[] = {
        {617400, 4, 4, {0, 1, 2, 3}},
        {617400, 4, 4, {3, 2, 1, 0}},
        {617400, 4, 6, {1, 3, 0, 2}},
        {132300, 2, 4, {1, 0}},
        {198448, 3, 4, {2, 0, 1}},
        {1058385, 16, 2, {15, 1, 3, 0, 2, 14, 4, 6, 5, 8, 7, 10, 9, 12, 11, 13}},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("part_merger_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    unsigned seed = 1;
    for (const merge_case& c : cases) {
        const std::vector<stem_block> parts = random_parts(c.frames, c.parts, c.sources, seed++);
        ASSERT_TRUE(split_is_viable(c.frames, c.parts));

        // The reference: all parts merged in one call, then weighed into a window with the same
        // fade, so a difference in the bytes can only come from how the columns were merged or
        // handed over.
        const stem_block whole = merge_parts(parts, c.frames);
        segment_window expected(static_cast<int>(c.sources));
        expected.grow(c.frames);
        for (int32_t t = 0; t < c.frames; ++t) {
            if (fade(t) > 0.0f) {
                expected.add(t, fade(t), whole, t);
            }
        }

        // A copy, because the merger empties the blocks as it finishes with them.
        std::vector<stem_block> results = parts;
        part_merger merger(c.frames, c.parts);
        segment_window streamed(static_cast<int>(c.sources));
        streamed.grow(c.frames);
        std::vector<int> times_merged(static_cast<std::size_t>(c.frames), 0);
        // The sink gets a run of consecutive frames, each stored as sources * 2 adjacent floats:
        // with four sources, column k = 2 starts at float 16. Frames are counted before the fade
        // is checked, so those with weight 0 must arrive exactly once too.
        const auto sink = [&](int32_t first, int32_t count, const float* values) {
            for (int32_t k = 0; k < count; ++k) {
                ++times_merged[static_cast<std::size_t>(first + k)];
                if (fade(first + k) > 0.0f) {
                    streamed.add_column(first + k, fade(first + k),
                                        values + static_cast<std::size_t>(k) * c.sources * 2);
                }
            }
        };
        for (const int32_t part : c.order) {
            // Holds before the last part as well, since its own columns are still outstanding.
            EXPECT_FALSE(merger.all_merged());
            merger.part_ended(part, results, sink);
        }
        EXPECT_TRUE(merger.all_merged());
        EXPECT_TRUE(
            std::all_of(times_merged.begin(), times_merged.end(), [](int n) { return n == 1; }))
            << c.frames << " / " << c.parts;
        // Every part's memory went once its columns were merged.
        for (const stem_block& result : results) {
            EXPECT_EQ(result.size(), 0);
        }
        EXPECT_EQ(
            flushed_bytes(streamed, c.frames, static_cast<int>(c.sources), folder, "streamed"),
            flushed_bytes(expected, c.frames, static_cast<int>(c.sources), folder, "whole"))
            << c.frames << " / " << c.parts;
    }
    std::filesystem::remove_all(folder);
}

TEST(part_merger, keeps_a_part_until_its_neighbours_have_ended) {
    const int32_t frames = 617400;
    std::vector<stem_block> results = random_parts(frames, 4, 4, 9);
    part_merger merger(frames, 4);
    int32_t merged = 0;
    const auto sink = [&merged](int32_t, int32_t count, const float*) { merged += count; };
    merger.part_ended(1, results, sink);
    // Only part 1's own columns: both neighbours share the rest of it.
    const int32_t length = part_length(frames, 4);
    // 617,400 frames in four parts give a length of 154,350; less 33,075 shared at each end,
    // 88,200 columns can be merged at once.
    EXPECT_EQ(merged, length - 2 * part_overlap);
    EXPECT_GT(results[1].size(), 0);
    merger.part_ended(2, results, sink);
    // Part 1 still shares columns with part 0, and part 2 with part 3, so neither block may be
    // released yet.
    EXPECT_GT(results[1].size(), 0);
    EXPECT_GT(results[2].size(), 0);
    merger.part_ended(0, results, sink);
    EXPECT_EQ(results[0].size(), 0);
    EXPECT_EQ(results[1].size(), 0);
    EXPECT_GT(results[2].size(), 0);
    merger.part_ended(3, results, sink);
    // The outer parts bring 121,275 columns each, the inner ones 88,200 each and the three shared
    // stretches 66,150 each: 617,400 together.
    EXPECT_EQ(merged, frames);
    EXPECT_EQ(results[2].size(), 0);
    EXPECT_EQ(results[3].size(), 0);
}

}  // namespace
}  // namespace separation::testing
