// The segment driver end to end with stand-in networks: every segment, part,
// chunk and shift boundary must give the input back, and the stem files must
// have the right names, headers and lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "entry.hpp"
#include "fake_network.hpp"
#include "test_audio.hpp"

namespace separation::testing {
namespace {

namespace fs = std::filesystem;

const char* const four_stem_names[] = {"target_0_drums.wav", "target_1_bass.wav",
                                       "target_2_other.wav", "target_3_vocals.wav"};

struct run_outcome {
    SeparationStatus status;
    std::string message;
};

struct run_options {
    int threads = 1;
    double segment_seconds = 0.0;
    ProgressCallback progress = nullptr;
    void* progress_user = nullptr;
    CancelCallback cancel = nullptr;
    void* cancel_user = nullptr;
    const char* model = "model.bin";
};

run_outcome run(const engine_setup& setup, memory_input& input, const fs::path& folder,
                const run_options& options) {
    char buffer[512] = {};
    SeparationParams params = memory_params(options.model, input, folder.c_str());
    params.threads = options.threads;
    params.segment_seconds = options.segment_seconds;
    params.progress = options.progress;
    params.progress_user = options.progress_user;
    params.cancel = options.cancel;
    params.cancel_user = options.cancel_user;
    const SeparationStatus status = separate_audio_with(setup, &params, buffer, sizeof buffer);
    return {status, buffer};
}

void expect_complete_header(const stem_file& file, uint64_t frames) {
    ASSERT_EQ(file.header.size(), 44u);
    EXPECT_EQ(file.tag(0), "RIFF");
    EXPECT_EQ(file.u32(4), frames * 8 + 36);
    EXPECT_EQ(file.tag(8), "WAVE");
    EXPECT_EQ(file.tag(12), "fmt ");
    EXPECT_EQ(file.u32(16), 16u);
    EXPECT_EQ(file.u16(20), 3u);
    EXPECT_EQ(file.u16(22), 2u);
    EXPECT_EQ(file.u32(24), 44100u);
    EXPECT_EQ(file.u32(28), 352800u);
    EXPECT_EQ(file.u16(32), 8u);
    EXPECT_EQ(file.u16(34), 32u);
    EXPECT_EQ(file.tag(36), "data");
    EXPECT_EQ(file.u32(40), frames * 8);
    EXPECT_EQ(file.samples.size(), frames * 2);
}

// Largest difference between a stem and gain x the input.
double worst_error(const stem_file& file, const memory_input& input, float gain) {
    double worst = 0.0;
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        worst = std::max(worst,
                         std::abs(static_cast<double>(file.samples[i]) - gain * input.samples[i]));
    }
    return worst;
}

struct boundary_case {
    const char* name;
    uint64_t frames;
    double segment_seconds;
    int threads;
};

void PrintTo(const boundary_case& c, std::ostream* os) {
    *os << c.name;
}

class identity_boundaries : public ::testing::TestWithParam<boundary_case> {};

TEST_P(identity_boundaries, every_stem_gives_the_input_back) {
    const boundary_case& c = GetParam();
    memory_input input = music_like(c.frames);
    const fs::path folder = fresh_folder(std::string("identity_") + c.name);
    const engine_setup setup = fake_setup(
        [] { return std::make_unique<gain_network>(unit_gains(4)); }, {0, 22049, 777, 13, 11025});
    run_options options;
    options.threads = c.threads;
    options.segment_seconds = c.segment_seconds;
    const run_outcome outcome = run(setup, input, folder, options);
    ASSERT_EQ(outcome.status, SEPARATION_OK) << outcome.message;
    for (const char* name : four_stem_names) {
        const stem_file file = read_stem_file(folder / name);
        expect_complete_header(file, c.frames);
        ASSERT_EQ(file.samples.size(), input.samples.size()) << name;
        EXPECT_LT(worst_error(file, input, 1.0f), 2e-6) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    splits, identity_boundaries,
    ::testing::Values(boundary_case{"single_frame", 1, 0.0, 1},
                      boundary_case{"one_chunk", 5 * 44100, 0.0, 1},
                      boundary_case{"three_chunks", 14 * 44100, 0.0, 1},
                      boundary_case{"two_parts", 132300, 0.0, 2},
                      boundary_case{"sixteen_parts", 1058385, 0.0, 16},
                      boundary_case{"one_frame_past_a_segment", 44101, 1.0, 1},
                      boundary_case{"short_last_context", 2 * 88200 + 10000, 2.0, 1},
                      boundary_case{"exact_multiple_of_segments", 3 * 44100, 1.0, 3},
                      boundary_case{"segments_split_in_parts", 10 * 44100, 3.0, 4},
                      boundary_case{"segments_longer_than_input", 5 * 44100, 10.0, 2}),
    [](const ::testing::TestParamInfo<boundary_case>& info) {
        return std::string(info.param.name);
    });

TEST(segment_driver, each_stem_file_carries_its_own_source) {
    // Anti-phase audio reaches the network unscaled, so source k comes back as
    // exactly (k + 1) x the input through every segment and part boundary.
    // Segments 1 to 4 of 16 s in 3 s segments all read 5 s windows, so from the
    // third on their reads, part inputs and stems are the blocks of two segments
    // before: a part's stems handed back while a band still needed them, or a
    // block handed out twice, would put another part's values into the stems.
    struct song_case {
        const char* folder;
        uint64_t seconds;
        std::vector<int> shifts;
    };
    const song_case cases[] = {{"six_gains", 10, {5, 20000}},
                               {"recycled_blocks", 16, {5, 20000, 13, 7, 21000, 11}}};
    for (const song_case& c : cases) {
        memory_input input = anti_phase(c.seconds * 44100);
        const fs::path folder = fresh_folder(c.folder);
        const engine_setup setup = fake_setup(
            [] {
                return std::make_unique<gain_network>(std::vector<float>{1, 2, 3, 4, 5, 6});
            },
            c.shifts);
        run_options options;
        options.threads = 4;
        options.segment_seconds = 3.0;
        ASSERT_EQ(run(setup, input, folder, options).status, SEPARATION_OK) << c.folder;
        const char* const names[] = {"target_0_drums.wav",  "target_1_bass.wav",
                                     "target_2_other.wav",  "target_3_vocals.wav",
                                     "target_4_guitar.wav", "target_5_piano.wav"};
        for (int k = 0; k < 6; ++k) {
            const stem_file file = read_stem_file(folder / names[k]);
            expect_complete_header(file, input.frames());
            EXPECT_LT(worst_error(file, input, static_cast<float>(k + 1)), 1e-5)
                << c.folder << " " << names[k];
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
    }
}

TEST(segment_driver, threads_a_short_block_leaves_idle_are_lent_to_its_chunks) {
    struct spare_case {
        const char* label;
        uint64_t frames;
        int threads;
        double segment_seconds;
        int spare;
    };
    const spare_case cases[] = {
        {"one part, three idle threads", 2 * 44100, 4, 0.0, 3},
        {"two parts of 66,150 frames, one idle thread each", 132300, 4, 0.0, 1},
        {"three parts, one idle thread for all of them", 198450, 4, 0.0, 0},
        {"every thread has a part in every segment", 30 * 44100, 4, 10.0, 0},
        {"one thread asked for", 2 * 44100, 1, 0.0, 0},
    };
    for (const spare_case& c : cases) {
        const auto network = std::make_shared<gain_network>(unit_gains(4));
        const engine_setup setup{[network](const std::string&) { return network; },
                                 [] { return 0; }};
        memory_input input = music_like(c.frames);
        run_options options;
        options.threads = c.threads;
        options.segment_seconds = c.segment_seconds;
        const run_outcome outcome = run(setup, input, fresh_folder("spare_threads"), options);
        ASSERT_EQ(outcome.status, SEPARATION_OK) << c.label << ": " << outcome.message;
        EXPECT_EQ(network->last_spare_threads(), c.spare) << c.label;
    }
}

TEST(segment_driver, neighbouring_segments_are_cross_faded_over_their_context) {
    // With every gain 0 a stem holds the mean of its segment window's mono
    // reference, so a rising ramp gives every window its own value. Segments
    // of 2 s over 2 x 2 s + 10,000 frames: windows [0, 3 s), [1 s, T), [3 s, T).
    const int32_t second = 44100;
    const int32_t total = 4 * second + 10000;
    memory_input input;
    for (int32_t t = 0; t < total; ++t) {
        const float value = static_cast<float>(t) / static_cast<float>(total);
        input.samples.push_back(value);
        input.samples.push_back(value);
    }
    const auto window_mean = [&input](int32_t a, int32_t b) {
        double sum = 0.0;
        for (int32_t t = a; t < b; ++t) {
            sum += input.samples[2 * static_cast<std::size_t>(t)];
        }
        return sum / (b - a);
    };
    const double m0 = window_mean(0, 3 * second);
    const double m1 = window_mean(second, total);
    const double m2 = window_mean(3 * second, total);
    const auto blend = [](double weight_a, double a, double weight_b, double b) {
        return (weight_a * a + weight_b * b) / (weight_a + weight_b);
    };

    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(std::vector<float>(4, 0.0f)); });
    const fs::path folder = fresh_folder("crossfade");
    run_options options;
    options.segment_seconds = 2.0;
    ASSERT_EQ(run(setup, input, folder, options).status, SEPARATION_OK);
    const stem_file file = read_stem_file(folder / "target_2_other.wav");
    const auto at = [&file](int32_t frame) {
        return static_cast<double>(file.samples[2 * static_cast<std::size_t>(frame)]);
    };

    EXPECT_NEAR(at(0), m0, 1e-6);
    EXPECT_NEAR(at(second), m0, 1e-6);  // the next segment's fade-in starts at 0
    EXPECT_NEAR(at(second + 5900), blend(1.0, m0, 5900.0 / second, m1), 1e-6);
    EXPECT_NEAR(at(2 * second), blend((second - 1.0) / second, m0, 1.0, m1), 1e-6);
    EXPECT_NEAR(at(2 * second + 30000), blend((second - 1.0 - 30000) / second, m0, 1.0, m1), 1e-6);
    EXPECT_NEAR(at(3 * second - 1), m1, 1e-6);  // the fade-out ends at 0
    EXPECT_NEAR(at(3 * second + 7), blend(1.0, m1, 7.0 / second, m2), 1e-6);
    // The second segment's trailing context is cut to 10,000 frames and faded over them.
    EXPECT_NEAR(at(4 * second), blend(9999.0 / 10000.0, m1, 1.0, m2), 1e-6);
    EXPECT_NEAR(at(4 * second + 2500), blend(7499.0 / 10000.0, m1, 1.0, m2), 1e-6);
    EXPECT_NEAR(at(total - 1), m2, 1e-6);
}

std::vector<float> recorded_progress;

void record_progress(void*, float fraction) {
    recorded_progress.push_back(fraction);
}

TEST(segment_driver, reports_progress_once_per_segment_then_once_more_at_the_end) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    struct progress_case {
        uint64_t frames;
        double segment_seconds;
        std::vector<float> expected;
    };
    const progress_case cases[] = {
        {3 * 44100 + 5, 1.0, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},
        {2 * 44100, 0.0, {1.0f, 1.0f}},
    };
    for (const progress_case& c : cases) {
        memory_input input = music_like(c.frames);
        recorded_progress.clear();
        run_options options;
        options.segment_seconds = c.segment_seconds;
        options.progress = record_progress;
        ASSERT_EQ(run(setup, input, fresh_folder("progress"), options).status, SEPARATION_OK);
        EXPECT_EQ(recorded_progress, c.expected);
    }
}

// The reports a run makes, and a chunk hook that lets chunk r start only once r reports were
// made: each chunk's end is then told before the next one runs, however the threads are timed.
struct paced_progress {
    std::mutex mutex;
    std::condition_variable told;
    std::vector<float> fractions;
    std::vector<std::thread::id> threads;
    int chunks = 0;

    static void record(void* user, float fraction) {
        auto* self = static_cast<paced_progress*>(user);
        {
            const std::lock_guard lock(self->mutex);
            self->fractions.push_back(fraction);
            self->threads.push_back(std::this_thread::get_id());
        }
        self->told.notify_all();
    }
    void before_chunk() {
        std::unique_lock lock(mutex);
        const std::size_t wanted = static_cast<std::size_t>(chunks++);
        // The deadline only bounds a hang: a driver that never tells fails below instead.
        told.wait_for(lock, std::chrono::seconds(20), [&] { return fractions.size() >= wanted; });
    }
};

TEST(segment_driver, tells_each_chunk_of_a_segment_as_it_ends_on_the_calling_thread) {
    struct steady_case {
        double segment_seconds;
        std::vector<float> segment_ends;  // the reports that close a segment
    };
    // 60 s of audio as one segment, and as two of 30 s.
    for (const steady_case& c : {steady_case{0.0, {1.0f}}, steady_case{30.0, {0.5f, 1.0f}}}) {
        paced_progress paced;
        const engine_setup setup = fake_setup([&paced] {
            return std::make_unique<gain_network>(unit_gains(4),
                                                  [&paced](const auto&) { paced.before_chunk(); });
        });
        memory_input input = music_like(60 * 44100);
        run_options options;
        options.segment_seconds = c.segment_seconds;
        options.progress = paced_progress::record;
        options.progress_user = &paced;
        ASSERT_EQ(run(setup, input, fresh_folder("steady"), options).status, SEPARATION_OK);
        const std::vector<float>& f = paced.fractions;
        // Every chunk but each segment's last tells its own step; then the end once more.
        EXPECT_EQ(f.size(), static_cast<std::size_t>(paced.chunks) + 1) << c.segment_seconds;
        EXPECT_GE(paced.chunks, 6) << c.segment_seconds;
        EXPECT_EQ(f.back(), 1.0f);
        for (std::size_t i = 1; i + 1 < f.size(); ++i)
            EXPECT_GE(f[i], f[i - 1] + 0.01f) << c.segment_seconds << " s segments, report " << i;
        for (const float end : c.segment_ends)
            EXPECT_NE(std::find(f.begin(), f.end(), end), f.end()) << end;
        EXPECT_LT(f.front(), c.segment_ends.front());
        for (const std::thread::id id : paced.threads) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

struct cancel_after {
    int answer_yes_at;  // the poll, counted from 1, that asks to stop
    int polls = 0;
    static int poll(void* user) {
        auto* self = static_cast<cancel_after*>(user);
        return ++self->polls == self->answer_yes_at ? 1 : 0;
    }
};

TEST(segment_driver, cancel_before_the_model_touches_nothing) {
    int loads = 0;
    const engine_setup setup = fake_setup([&loads] {
        ++loads;
        return std::make_unique<gain_network>(unit_gains(4));
    });
    memory_input input = music_like(44100);
    const fs::path folder = fresh_folder("cancel_first");
    cancel_after cancel{1};
    run_options options;
    options.cancel = cancel_after::poll;
    options.cancel_user = &cancel;
    const run_outcome outcome = run(setup, input, folder, options);
    EXPECT_EQ(outcome.status, SEPARATION_CANCELLED);
    EXPECT_EQ(outcome.message, "cancelled");
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(input.reads, 0);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(segment_driver, cancel_between_segments_leaves_provisional_files_with_the_flushed_frames) {
    // Segments of 2 s over 5.5 s: polls are 1 (start), 2..4 (before each segment), 5 (after the
    // loop).
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });
    struct cancel_case {
        int poll;
        uint64_t frames_on_disk;
        int reads;
    };
    const cancel_case cases[] = {
        {3, 44100, 1},  // after segment 0: flushed below 2 s - 1 s
        {5, 220500,
         3},  // after the last segment: flushed below 6 s - 1 s, the final flush never happens
    };
    for (const cancel_case& c : cases) {
        memory_input input = music_like(5 * 44100 + 22050);
        const fs::path folder = fresh_folder("cancel_" + std::to_string(c.poll));
        cancel_after cancel{c.poll};
        run_options options;
        options.segment_seconds = 2.0;
        options.cancel = cancel_after::poll;
        options.cancel_user = &cancel;
        const run_outcome outcome = run(setup, input, folder, options);
        EXPECT_EQ(outcome.status, SEPARATION_CANCELLED);
        EXPECT_EQ(outcome.message, "cancelled");
        EXPECT_EQ(input.reads, c.reads);
        for (const char* name : four_stem_names) {
            const stem_file file = read_stem_file(folder / name);
            EXPECT_EQ(file.u32(40), 0u) << name;
            EXPECT_EQ(file.u32(4), 36u) << name;
            EXPECT_EQ(file.samples.size(), 2 * c.frames_on_disk) << name;
        }
    }
}

TEST(segment_driver, failures_end_with_their_status_and_message) {
    const engine_setup setup =
        fake_setup([] { return std::make_unique<gain_network>(unit_gains(4)); });

    memory_input input = music_like(44100);
    const fs::path not_loaded = fresh_folder("not_loaded");
    run_options missing;
    missing.model = "missing.bin";
    const run_outcome load = run(setup, input, not_loaded, missing);
    EXPECT_EQ(load.status, SEPARATION_MODEL_LOAD_FAILED);
    EXPECT_EQ(load.message, "failed to load model");
    EXPECT_FALSE(fs::exists(not_loaded));

    const fs::path occupied = fresh_folder("occupied");
    fs::create_directories(occupied.parent_path());
    std::ofstream(occupied) << "a file, not a folder";
    const run_outcome open = run(setup, input, occupied, {});
    EXPECT_EQ(open.status, SEPARATION_OUTPUT_FAILED);
    EXPECT_EQ(open.message, "failed to open output " + (occupied / "target_0_drums.wav").string());

    const fs::path unread = fresh_folder("unread");
    input.fail = true;
    const run_outcome read = run(setup, input, unread, {});
    EXPECT_EQ(read.status, SEPARATION_INPUT_OR_EXCEPTION);
    EXPECT_EQ(read.message, "failed to read input audio");
    for (const char* name : four_stem_names) {
        EXPECT_EQ(fs::file_size(unread / name), 44u) << name;
    }
}

TEST(segment_driver, a_thread_done_with_its_part_starts_on_the_next_segment) {
    // Segments of 2 s over 7 s on two threads: two parts per segment, one
    // chunk each. The first chunk to run waits until a third one has started,
    // which only a part of the second segment can be; were every segment
    // waited for before the next is started, it would give up after its guard
    // and fail the run. The stems must still be the input.
    std::mutex mutex;
    std::condition_variable changed;
    int chunks_started = 0;
    const chunk_hook hold_the_first = [&](const Eigen::MatrixXf&) {
        std::unique_lock lock(mutex);
        const int index = chunks_started++;
        changed.notify_all();
        if (index == 0 &&
            !changed.wait_for(lock, std::chrono::seconds(60), [&] { return chunks_started > 2; })) {
            throw std::runtime_error("the next segment never started");
        }
    };
    const engine_setup setup =
        fake_setup([&] { return std::make_unique<gain_network>(unit_gains(4), hold_the_first); });
    memory_input input = music_like(7 * 44100);
    const fs::path folder = fresh_folder("overlapping_segments");
    run_options options;
    options.threads = 2;
    options.segment_seconds = 2.0;
    const run_outcome outcome = run(setup, input, folder, options);
    ASSERT_EQ(outcome.status, SEPARATION_OK) << outcome.message;
    EXPECT_EQ(chunks_started, 7);  // two parts in each segment but the last, short one
    for (const char* name : four_stem_names) {
        EXPECT_LT(worst_error(read_stem_file(folder / name), input, 1.0f), 2e-6) << name;
    }
}

TEST(segment_driver, exceptions_from_the_network_become_statuses) {
    struct exception_case {
        std::function<void()> raise;
        int threads;
        SeparationStatus status;
        std::string message;
    };
    const exception_case cases[] = {
        {[] { throw std::runtime_error("network refused"); }, 1, SEPARATION_INPUT_OR_EXCEPTION,
         "exception: network refused"},
        {[] { throw std::bad_alloc(); }, 2, SEPARATION_INPUT_OR_EXCEPTION,
         "exception: std::bad_alloc"},
        {[] { throw 42; }, 1, SEPARATION_UNKNOWN_ERROR, "unknown error"},
        {[] { throw 42; }, 2, SEPARATION_UNKNOWN_ERROR, "unknown error"},
    };
    for (const exception_case& c : cases) {
        const engine_setup setup = fake_setup([&c] {
            return std::make_unique<gain_network>(unit_gains(4),
                                                  [&c](const Eigen::MatrixXf&) { c.raise(); });
        });
        memory_input input = music_like(3 * 44100);
        run_options options;
        options.threads = c.threads;
        const run_outcome outcome = run(setup, input, fresh_folder("exception"), options);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
    }
}

}  // namespace
}  // namespace separation::testing
