// The whole engine with the real network and full-size random weights on a
// few seconds of synthetic audio, on one thread and split over worker threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "entry.hpp"
#include "host_callbacks.hpp"
#include "parallel.hpp"
#include "part_pool.hpp"
#include "test_audio.hpp"

namespace separation::testing {
namespace {

namespace fs = std::filesystem;

const char* const stem_names[] = {"target_0_drums.wav", "target_1_bass.wav", "target_2_other.wav",
                                  "target_3_vocals.wav"};

// Three seconds: long enough that four requested threads split the block into
// two parts, short enough that every part is a single network chunk.
constexpr uint64_t input_frames = 3 * 44100;
constexpr int fixed_shift = 1234;

class engine_end_to_end : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        weights_ = new std::string(TAMBLEWICK_E2E_WEIGHTS);
        if (!fs::exists(*weights_)) {
            // Each test runs in its own process and CTest may start them together: every
            // process writes its own temporary file and renames it into place, so none
            // ever reads a half-written file (the generator is deterministic).
            const std::string temporary = *weights_ + ".tmp." + std::to_string(::getpid());
            const std::string command =
                std::string("/usr/bin/python3 ") + TAMBLEWICK_WEIGHT_GENERATOR +
                " --stems 4 --seed 1 --out '" + temporary + "' > /dev/null && mv -f '" + temporary +
                "' '" + *weights_ + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << "weight generator failed";
        }
        network_ = load_demucs_network(*weights_).release();
        ASSERT_NE(network_, nullptr);
    }

    static void TearDownTestSuite() {
        delete network_;
        delete weights_;
    }

    // The engine as separate_audio builds it, but with a fixed shift.
    static engine_setup fixed_shift_setup() {
        return engine_setup{load_demucs_network, [] { return fixed_shift; }};
    }

    static SeparationStatus separate(const engine_setup& setup, memory_input& input,
                                     const fs::path& folder, int threads, std::string& message) {
        char buffer[512] = {};
        SeparationParams params = memory_params(weights_->c_str(), input, folder.c_str());
        params.threads = threads;
        const SeparationStatus status = separate_audio_with(setup, &params, buffer, sizeof buffer);
        message = buffer;
        return status;
    }

    static stereo_block as_block(const memory_input& input) {
        stereo_block block(2, static_cast<Eigen::Index>(input.frames()));
        std::memcpy(block.data(), input.samples.data(), input.samples.size() * sizeof(float));
        return block;
    }

    // Largest difference between stem s of a file and of a stem block,
    // relative to the stem's peak.
    static double worst_difference(const stem_file& file, const stem_block& expected, int s) {
        double worst = 0.0;
        double peak = 0.0;
        for (Eigen::Index t = 0; t < expected.dimension(2); ++t) {
            for (int c = 0; c < 2; ++c) {
                worst = std::max(worst, std::abs(static_cast<double>(file.samples[2 * t + c]) -
                                                 expected(s, c, t)));
                peak = std::max(peak, std::abs(static_cast<double>(expected(s, c, t))));
            }
        }
        std::cout << "stem " << s << ": peak " << peak << ", largest difference " << worst
                  << std::endl;
        return worst / peak;
    }

    static std::string* weights_;
    static chunk_network* network_;
};

std::string* engine_end_to_end::weights_ = nullptr;
chunk_network* engine_end_to_end::network_ = nullptr;

TEST_F(engine_end_to_end, the_public_entry_point_writes_four_complete_stems) {
    memory_input input = music_like(input_frames, 11);
    const fs::path folder = fresh_folder("e2e_public");
    char buffer[512] = {};
    SeparationParams params = memory_params(weights_->c_str(), input, folder.c_str());
    params.threads = 4;
    const SeparationStatus status = separate_audio(&params, buffer, sizeof buffer);
    ASSERT_EQ(status, SEPARATION_OK) << buffer;
    std::vector<float> first_samples;
    for (const char* name : stem_names) {
        const stem_file file = read_stem_file(folder / name);
        ASSERT_EQ(file.header.size(), 44u) << name;
        EXPECT_EQ(file.u32(40), input_frames * 8) << name;
        ASSERT_EQ(file.samples.size(), 2 * input_frames) << name;
        double energy = 0.0;
        for (const float sample : file.samples) {
            ASSERT_TRUE(std::isfinite(sample)) << name;
            energy += static_cast<double>(sample) * sample;
        }
        EXPECT_GT(energy, 0.0) << name;
        first_samples.push_back(file.samples[input_frames]);
    }
    // Four different sources, not one copied four times.
    EXPECT_NE(first_samples[0], first_samples[1]);
    EXPECT_NE(first_samples[2], first_samples[3]);
}

TEST_F(engine_end_to_end, one_and_four_threads_give_what_their_blocks_give_on_the_calling_thread) {
    memory_input input = music_like(input_frames, 12);
    const stereo_block block = as_block(input);
    const shift_source shift = [] { return fixed_shift; };
    const block_inference inference{*network_, shift};
    ASSERT_EQ(choose_thread_count(static_cast<int32_t>(input_frames), 4), 2);

    // One thread: the whole input is one block on the calling thread.
    std::string message;
    const fs::path one = fresh_folder("e2e_one_thread");
    ASSERT_EQ(separate(fixed_shift_setup(), input, one, 1, message), SEPARATION_OK) << message;
    const stem_block whole = infer_normalized(inference, block, silent_progress{});

    // Four threads: two parts on two workers, against the same parts
    // separated one after another here and merged.
    const fs::path four = fresh_folder("e2e_four_threads");
    ASSERT_EQ(separate(fixed_shift_setup(), input, four, 4, message), SEPARATION_OK) << message;
    std::vector<stem_block> parts;
    for (const stereo_block& part : build_part_inputs(block, 2)) {
        parts.push_back(infer_normalized(inference, part, silent_progress{}));
    }
    const stem_block merged = merge_parts(parts, static_cast<int32_t>(input_frames));

    // The network gives the same bits from call to call and the difference
    // now measures 0; the bound stays at float rounding through the network
    // (it dates from an engine that was not reproducible), well below what a
    // misplaced or misweighted part or shift would give: the order of the
    // signal.
    for (int s = 0; s < 4; ++s) {
        EXPECT_LT(worst_difference(read_stem_file(one / stem_names[s]), whole, s), 1e-4)
            << stem_names[s];
        EXPECT_LT(worst_difference(read_stem_file(four / stem_names[s]), merged, s), 1e-4)
            << stem_names[s];
    }
}

TEST_F(engine_end_to_end, idle_pool_threads_help_a_chunk_which_keeps_its_bits) {
    // One block of one chunk as a task of a pool of four: the three idle
    // threads visit its session's team and take tasks of the chunk's rounds.
    // The stems must be those of the block on the calling thread alone.
    memory_input input = music_like(2 * 44100, 21);
    const stereo_block block = as_block(input);
    const shift_source shift = [] { return fixed_shift; };
    const block_inference inference{*network_, shift};
    const stem_block alone = infer_normalized(inference, block, silent_progress{});

    std::promise<stem_block> helped;
    part_pool pool(4);
    pool.submit(1, [&] {
        try {
            helped.set_value(infer_normalized(inference, block, silent_progress{}));
        } catch (...) {
            helped.set_exception(std::current_exception());
        }
    });
    const stem_block on_pool = helped.get_future().get();
    EXPECT_GE(pool.visits(), 1);
    ASSERT_EQ(on_pool.dimensions(), alone.dimensions());
    const Eigen::Tensor<bool, 0> same = (on_pool == alone).all();
    EXPECT_TRUE(same());
}

// The segments of a song, each separated the plain way: its window read whole,
// split over fresh worker threads (or run on this thread when it takes one
// part), cross-faded over its context into per-frame sums, each frame written
// as the sums times the reciprocal of its weight sum. No work space outlives a
// segment here, so this is what a separation gives when nothing is reused.
std::vector<std::vector<float>> plain_song_stems(const block_inference& inference,
                                                 const memory_input& input, int32_t segment,
                                                 int threads) {
    const auto total = static_cast<int32_t>(input.frames());
    constexpr int32_t context = 44100;
    std::vector<std::vector<float>> sums(4, std::vector<float>(2 * input.frames(), 0.0f));
    std::vector<float> weight_sum(input.frames(), 0.0f);
    for (int32_t pos = 0; pos < total; pos += segment) {
        const int32_t end = std::min(pos + segment, total);
        const int32_t a = std::max(pos - context, 0);
        const int32_t b = std::min(end + context, total);
        const int32_t n = b - a;
        stereo_block block(2, n);
        std::memcpy(block.data(), input.samples.data() + 2 * static_cast<std::size_t>(a),
                    2 * static_cast<std::size_t>(n) * sizeof(float));
        const int32_t parts = choose_thread_count(n, threads);
        const stem_block result = parts > 1 ? infer_parallel(inference, block, parts, std::string())
                                            : infer_normalized(inference, block, silent_progress{});
        const int32_t lead = pos - a;
        const int32_t core_end = end - a;
        const int32_t tail = b - end;
        for (int32_t j = 0; j < n; ++j) {
            float w = 1.0f;
            if (j < lead && lead > 0) {
                w = static_cast<float>(j) / static_cast<float>(lead);
            } else if (j >= core_end && tail > 0) {
                w = static_cast<float>(n - 1 - j) / static_cast<float>(tail);
            }
            if (w <= 0.0f) {
                continue;
            }
            const std::size_t f = static_cast<std::size_t>(a + j);
            for (int s = 0; s < 4; ++s) {
                sums[s][2 * f] += w * result(s, 0, j);
                sums[s][2 * f + 1] += w * result(s, 1, j);
            }
            weight_sum[f] += w;
        }
    }
    for (std::size_t f = 0; f < weight_sum.size(); ++f) {
        const float reciprocal = weight_sum[f] > 0.0f ? 1.0f / weight_sum[f] : 0.0f;
        for (auto& stem : sums) {
            stem[2 * f] *= reciprocal;
            stem[2 * f + 1] *= reciprocal;
        }
    }
    return sums;
}

TEST_F(engine_end_to_end, a_song_of_several_segments_gives_the_bits_of_its_segments_run_plainly) {
    // 11 s in 4 s segments on four threads: the first window (5 s) runs as three
    // parts, the second (6 s) as four, the last (4 s) as two parts with a spare
    // thread each, so work spaces pass from segment to segment between parts
    // of other lengths and other helper threads.
    memory_input input = music_like(11 * 44100, 13);
    const shift_source shift = [] { return fixed_shift; };
    const block_inference inference{*network_, shift};
    const std::vector<std::vector<float>> expected =
        plain_song_stems(inference, input, 4 * 44100, 4);

    for (int run = 0; run < 2; ++run) {
        const fs::path folder = fresh_folder("e2e_song_" + std::to_string(run));
        char buffer[512] = {};
        SeparationParams params = memory_params(weights_->c_str(), input, folder.c_str());
        params.threads = 4;
        params.segment_seconds = 4.0;
        ASSERT_EQ(separate_audio_with(fixed_shift_setup(), &params, buffer, sizeof buffer),
                  SEPARATION_OK)
            << buffer;
        for (int s = 0; s < 4; ++s) {
            const stem_file file = read_stem_file(folder / stem_names[s]);
            ASSERT_EQ(file.samples.size(), expected[s].size()) << stem_names[s];
            std::size_t differing = 0;
            for (std::size_t i = 0; i < file.samples.size(); ++i) {
                differing += std::memcmp(&file.samples[i], &expected[s][i], sizeof(float)) != 0;
            }
            EXPECT_EQ(differing, 0u) << stem_names[s] << ", run " << run;
        }
    }
}

}  // namespace
}  // namespace separation::testing
