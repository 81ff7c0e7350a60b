// Audio too long to separate is refused before it is decoded: from the length the file's
// header states or the selection's, with the limit in the text; audio that never said how
// long it is by its packets' count; and the writer takes no frame past the limit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "fixtures.hpp"
#include "job_support.hpp"
#include "stem_engine/prepare_input.hpp"
#include "stem_engine/probe_source.hpp"
#include "stem_engine/separation_commands.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

// Silent 8 kbps MP3s, the smallest long files there are: a minute made once, looped into a
// longer stream without re-encoding. `header` writes the frame count up front (as encoders
// do), so the length is known without decoding; without it the file does not say.
fs::path silent_mp3(const std::string& name, int minutes, bool header) {
    // Kept for later test processes; each file is made under a name of this process and
    // renamed, so tests running side by side never see half a file.
    static const fs::path dir = [] {
        fs::path d = fs::path(TW_TEST_TEMP) / "length_limit_fixtures";
        fs::create_directories(d);
        return d;
    }();
    const auto make = [](const fs::path& path, const std::string& args) {
        if (fs::exists(path)) return;
        const fs::path part = path.parent_path() / ("part" + std::to_string(::getpid()) + "-" +
                                                    path.filename().string());
        EXPECT_TRUE(run_ffmpeg(args + " \"" + part.string() + "\"")) << path;
        fs::rename(part, path);
    };
    const fs::path minute = dir / "minute.mp3";
    make(minute, "-f lavfi -i anullsrc=r=8000:cl=mono -t 60 -c:a libmp3lame -b:a 8k -write_xing 0");
    const fs::path out = dir / name;
    make(out, "-stream_loop " + std::to_string(minutes - 1) + " -i \"" + minute.string() +
                  "\" -c copy -write_xing " + (header ? "1" : "0"));
    return out;
}

struct Outcome {
    std::expected<PreparedInput, JobError> result;
    fs::path wav;
};

Outcome prepare(const fs::path& source, std::optional<Selection> selection,
                std::uint64_t max_frames) {
    static int counter = 0;
    Outcome o{std::unexpected(stem_engine::job_failed(std::string())),
              test_temp_dir("length_limit_job_" + std::to_string(++counter)) / "input.wav"};
    std::atomic<bool> cancel{false};
    JobProgress progress([](std::string_view, const nlohmann::ordered_json&) {}, "job");
    o.result =
        prepare_job_input(source.string(), selection, o.wav.string(), cancel, progress, max_frames);
    return o;
}

std::uintmax_t bytes_written(const fs::path& wav) {
    std::error_code error;
    const auto size = fs::file_size(wav, error);
    return error ? 0 : size;
}

}  // namespace

TEST(stem_LengthLimit, LengthsAreNamedInWholeUnits) {
    const std::pair<double, const char*> cases[] = {{900.0, "15 min"}, {24347.86, "6 h 45 min"},
                                                    {25200.2, "7 h"},  {1203.9, "20 min 3 s"},
                                                    {10.0, "10 s"},    {0.4, "0 s"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(describe_length(seconds), text) << seconds;
}

TEST(stem_LengthLimit, ALongSourceIsRefusedBeforeAnythingIsDecodedOrWritten) {
    // Seven hours: more than even a WAV file's 4 GB can hold, in 25 MB.
    const fs::path seven_hours = silent_mp3("seven-hours.mp3", 420, true);
    const auto declared = probe_duration(seven_hours.string());
    ASSERT_TRUE(declared);
    EXPECT_NEAR(*declared, 25200.0, 120.0);
    const std::string seven = describe_length(*declared);  // "7 h 1 min": each loop has padding

    struct Case {
        const char* what;
        std::optional<Selection> selection;
        std::uint64_t max_frames;
        std::string refusal;  // empty: prepared
    } cases[] = {
        {"whole song against the WAV limit", std::nullopt, kMaxPreparedFrames,
         "This audio is " + seven +
             " long, and at most 6 h 45 min of audio can be split at once. Select a part of up "
             "to 6 h 45 min, or cut the file into shorter parts first."},
        {"whole song against what the backends separate", std::nullopt, kSeparableFrames,
         "This audio is " + seven +
             " long, and at most 15 min of audio can be split at once. Select a part of up to 15 "
             "min, or cut the file into shorter parts first."},
        {"a selection longer than the limit", Selection{60.0, 1263.0}, kSeparableFrames,
         "The selection is 20 min 3 s long, and at most 15 min of audio can be split at once. "
         "Select a part of up to 15 min."},
        {"a selection reaching past the end counts only what is there", Selection{23000.0, 9e9},
         kSeparableFrames,
         "The selection is " + describe_length(*declared - 23000.0) +
             " long, and at most 15 min of audio can be split at once. Select a part of up to 15 "
             "min."},
        {"a selection within the limit", Selection{0.0, 10.0}, kSeparableFrames, ""},
    };
    for (const Case& c : cases) {
        const Outcome o = prepare(seven_hours, c.selection, c.max_frames);
        if (c.refusal.empty()) {
            ASSERT_TRUE(o.result) << c.what << ": " << o.result.error();
            EXPECT_EQ(o.result->frames, 441000u) << c.what;
            EXPECT_EQ(bytes_written(o.wav), 44u + 441000u * 4) << c.what;
            continue;
        }
        ASSERT_FALSE(o.result) << c.what;
        EXPECT_EQ(o.result.error().text, c.refusal) << c.what;
        EXPECT_EQ(o.result.error().kind, JobErrorKind::too_long) << c.what;
        EXPECT_FALSE(fs::exists(o.wav)) << c.what << ": input.wav was started";
    }
}

TEST(stem_LengthLimit, AudioThatNeverSaidItsLengthIsRefusedBeforeAnythingIsWritten) {
    // Ten minutes with no frame count in front: the probe cannot tell; the packets are counted
    // (not decoded) up to the limit, and the job is refused before input.wav is started.
    const fs::path unsaid = silent_mp3("ten-minutes-unsaid.mp3", 10, false);
    ASSERT_FALSE(probe_duration(unsaid.string()));
    // What the page is told counts the packets, so it knows the length before a split: the
    // same file chosen again is as long, and a whole song too long to split is never offered.
    EXPECT_NEAR(probe_source(unsaid.string())->duration_seconds.value_or(0), 601.9, 0.1);
    EXPECT_GT(probe_source(silent_mp3("hour-unsaid.mp3", 60, false).string())
                  ->duration_seconds.value_or(0),
              3600.0);
    const std::uint64_t limit = 441000;  // ten seconds
    const Outcome o = prepare(unsaid, std::nullopt, limit);
    ASSERT_FALSE(o.result);
    EXPECT_EQ(o.result.error().text,
              "This audio runs longer than 10 s, the most audio that can be split at once. "
              "Select a part of up to 10 s, or cut the file into shorter parts first.");
    EXPECT_EQ(o.result.error().kind, JobErrorKind::too_long);
    EXPECT_FALSE(fs::exists(o.wav)) << "input.wav was started";
    // Within the limit the same file prepares whole: the count does not stop a song that fits.
    const Outcome whole = prepare(unsaid, std::nullopt, 11 * 60 * 44100);
    ASSERT_TRUE(whole.result) << whole.result.error();
    // (each looped minute keeps its encoder's padding: 60.19 s)
    EXPECT_NEAR(double(whole.result->frames) / 44100, 601.9, 0.1);
}

TEST(stem_LengthLimit, TheWriterTakesNoFramePastTheLimit) {
    // The last guard, for audio whose packets do not say how long they are either.
    const fs::path wav = test_temp_dir("length_limit_writer") / "input.wav";
    auto writer = create_prepared_input(wav.string(), 100);
    ASSERT_TRUE(writer) << writer.error();
    const std::vector<float> block(60, 0.25f);
    ASSERT_TRUE(write_prepared_frames(*writer, block, block, block.size()));
    const auto refused = write_prepared_frames(*writer, block, block, block.size());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(writer->refused_as_too_long());
    EXPECT_EQ(refused.error(),
              "This audio runs longer than 0 s, the most audio that can be split at once. "
              "Select a part of up to 0 s, or cut the file into shorter parts first.");
    const auto frames = finalise_prepared_wav(std::move(*writer));
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, 60u);
    EXPECT_EQ(bytes_written(wav), 44u + 60u * 4);
}

TEST(stem_LengthLimit, AJobHandsItsBackendNoMoreThanItSeparates) {
    JobFixture f("length_limit_job");
    f.backend->max_frames = 441000;  // ten seconds
    SeparationContext context{present_model_check()};
    const auto run = [&](const std::string& source, const std::string& id) {
        return stems_separate(f.engine, StemsRuntime{}, SeparateArgs{source, id, {}, {}, {}, {}},
                              context);
    };
    const fs::path long_song = silent_mp3("seven-hours.mp3", 420, true);
    const auto refused = run(long_song.string(), "long");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "This audio is " + describe_length(probe_duration(long_song.string()).value()) +
                  " long, and at most 10 s of audio can be split at once. "
                  "Select a part of up to 10 s, or cut the file into shorter "
                  "parts first.");
    EXPECT_EQ(refused.error().kind, JobErrorKind::too_long);
    EXPECT_FALSE(fs::exists(f.engine.jobs_dir / "long"));
    // A song that never says its length is refused the same way, its job folder gone.
    const fs::path unsaid = silent_mp3("ten-minutes-unsaid.mp3", 10, false);
    const auto unsaid_refused = run(unsaid.string(), "unsaid");
    ASSERT_FALSE(unsaid_refused);
    EXPECT_EQ(unsaid_refused.error().text,
              "This audio runs longer than 10 s, the most audio that can be split at once. "
              "Select a part of up to 10 s, or cut the file into shorter parts first.");
    EXPECT_EQ(unsaid_refused.error().kind, JobErrorKind::too_long);
    EXPECT_FALSE(fs::exists(f.engine.jobs_dir / "unsaid"));
    // Any other refusal keeps the plain kind: only a length is worth no second try.
    const auto missing = run((f.engine.jobs_dir / "no-such-song.wav").string(), "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, JobErrorKind::failed);
    // The fixture's two-second song is within the limit and separates.
    const auto separated = run(f.source, "short");
    ASSERT_TRUE(separated) << separated.error();
    EXPECT_TRUE(f.backend->wait_started());
}
