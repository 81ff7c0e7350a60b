// The in-process backend against the real separation engine: input checks, window
// reads, error mapping, cancellation, and one full run with random full-size weights.

#include "stem_inprocess/inprocess_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "separation.h"
#include "stem_engine/backend_settings.hpp"
#include "stem_engine/prepared_wav.hpp"

namespace fs = std::filesystem;
using stem_engine::BackendOptions;
using stem_engine::SeparationProgressCallback;
using stem_engine::SeparationRequest;
using stem_inprocess::InProcessBackend;

namespace {

fs::path temp_dir(const std::string& name) {
    fs::path dir = fs::path(TW_TEST_TEMP) / name;
    // Emptying the folder first keeps stem files of an earlier run from satisfying a later check.
    // It also means that two tests must not share a name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A prepared input.wav of `frames` frames: a quiet tone left, its negative right.
fs::path write_input(const fs::path& dir, std::uint64_t frames) {
    const fs::path path = dir / "input.wav";
    auto writer = stem_engine::create_prepared_input(path.string());
    EXPECT_TRUE(writer.has_value());
    std::vector<float> left(frames), right(frames);
    // A peak of 0.3 stays well inside the 16-bit range, so no sample clips.
    for (std::uint64_t i = 0; i < frames; ++i) {
        left[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    EXPECT_TRUE(stem_engine::write_prepared_frames(*writer, left, right, frames).has_value());
    // Finalising takes the writer over, so it has to be the last step before the path is handed
    // out.
    EXPECT_TRUE(stem_engine::finalise_prepared_wav(std::move(*writer)).has_value());
    return path;
}

// Appends the low byte first, as RIFF fields require: 44100 is 0xAC44 and becomes 44 AC 00 00.
void put_le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_le16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A hand-made stereo 16-bit WAV with a LIST chunk first and `data` as given.
fs::path write_wav(const fs::path& dir, const std::string& data, std::uint32_t declared_data_size,
                   std::uint32_t rate = 44100) {
    std::string body = "WAVE";
    // The extra 12-byte chunk moves the samples from the usual offset 44 to 56, so a reader that
    // assumes a fixed header would return wrong samples.
    body += "LIST";
    put_le32(body, 4);
    body += "INFO";
    body += "fmt ";
    put_le32(body, 16);
    // The fields from here are PCM format 1, 2 channels, the sample rate, bytes per second, 4
    // bytes per frame and 16 bits per sample.
    put_le16(body, 1);
    put_le16(body, 2);
    put_le32(body, rate);
    put_le32(body, rate * 4);
    put_le16(body, 4);
    put_le16(body, 16);
    body += "data";
    // Written as given rather than taken from data.size(), so a test can declare more audio than
    // the file holds.
    put_le32(body, declared_data_size);
    body += data;
    std::string file = "RIFF";
    // The RIFF size counts everything after the size field itself, "WAVE" included: with 8 data
    // bytes that is 4 + 12 + 24 + 8 + 8 = 56.
    put_le32(file, static_cast<std::uint32_t>(body.size()));
    file += body;
    const fs::path path = dir / "input.wav";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned. Any earlier input.wav in the folder is replaced.
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

// Owns what a request needs during a run. The progress lambda captures this object, so the object
// has to stay in place until separate returns; the atomic member already rules out copying it.
struct BackendRun {
    std::atomic<bool> cancel{false};
    std::vector<float> fractions;
    SeparationProgressCallback progress = [this](float f) { fractions.push_back(f); };

    stem_engine::SeparationResult separate(const InProcessBackend& backend, const fs::path& dir,
                                           const std::string& model, std::size_t threads = 1,
                                           std::optional<double> segment = 12.0) {
        // The same folder serves as the source of input.wav and as the output folder for the
        // stems.
        SeparationRequest request{segment,      model,  (dir / "input.wav").string(),
                                  dir.string(), cancel, threads};
        return backend.separate(request, progress);
    }
};

// With a limit of 2 threads, requests both below and above the allowed range can be tested.
const InProcessBackend kBackend(BackendOptions{12.0, 2, 2});

}  // namespace

TEST(InProcessBackend, CheapOperations) {
    EXPECT_EQ(kBackend.name(), "in-process");
    EXPECT_TRUE(kBackend.supports_format(stem_engine::ModelFormat::ggml));
    EXPECT_FALSE(kBackend.supports_format(stem_engine::ModelFormat::onnx));
    // The options do not depend on the format, so even the unsupported one returns them unchanged.
    EXPECT_EQ(kBackend.options_for_format(stem_engine::ModelFormat::onnx),
              (BackendOptions{12.0, 2, 2}));
    // 0 is raised to 1, 3 is cut to the limit of 2, and 1 under a limit of 4 passes through.
    EXPECT_EQ(kBackend.engine_threads(0), 1);
    EXPECT_EQ(kBackend.engine_threads(3), 2);
    EXPECT_EQ(InProcessBackend(BackendOptions{12.0, 4, 4}).engine_threads(1), 1);
}

TEST(InProcessBackend, WindowReaderConvertsAndChecksBounds) {
    const fs::path dir = temp_dir("window");
    std::string data;
    // Four samples make two frames: (-32768, 32767) and (0, 16384), which covers both ends of the
    // range, silence and an exact half.
    for (std::int16_t v :
         {std::int16_t(-32768), std::int16_t(32767), std::int16_t(0), std::int16_t(16384)})
        put_le16(data, static_cast<std::uint16_t>(v));
    write_wav(dir, data, static_cast<std::uint32_t>(data.size()));
    auto wav = stem_engine::check_prepared_wav((dir / "input.wav").string());
    ASSERT_TRUE(wav.has_value()) << wav.error();
    stem_inprocess::WavWindowReader reader(std::move(*wav));
    ASSERT_EQ(reader.frame_count(), 2u);
    // 9 lies outside the range the conversion can produce, so a slot that was never written would
    // show.
    float out[4] = {9, 9, 9, 9};
    ASSERT_TRUE(reader.read_window(0, 2, out, 4).has_value());
    EXPECT_EQ(out[0], -1.0f);
    // This is 32767 / 32768 exactly: the positive end stops just short of 1.
    EXPECT_EQ(out[1], 0.999969482421875f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.5f);
    // out[0] still holds -1 from the first read, so 0 proves that reading began at the second
    // frame.
    ASSERT_TRUE(reader.read_window(1, 1, out, 2).has_value());
    EXPECT_EQ(out[0], 0.0f);
    // An empty window exactly at the end is allowed, because its end, 2, does not exceed the frame
    // count.
    EXPECT_TRUE(reader.read_window(2, 0, out, 0).has_value());
    // Frames 1 to 3 of a two-frame file: the end is one too far.
    EXPECT_EQ(reader.read_window(1, 2, out, 4).error(), "internal error: window past end of input");
    EXPECT_EQ(reader.read_window(0, 2, out, 3).error(),
              "internal error: window output buffer too small");
    // 2^63 is one above the largest accepted count. The claimed buffer length is the maximum, so
    // the window size alone is at fault.
    EXPECT_EQ(reader.read_window(0, std::uint64_t(1) << 63, out, ~std::uint64_t(0)).error(),
              "window too large");
}

TEST(InProcessBackend, PathConversion) {
    EXPECT_EQ(stem_inprocess::path_to_c_string("/a/b").value(), "/a/b");
    // 0xFF cannot occur in UTF-8, so the message shows the replacement character U+FFFD, the bytes
    // EF BF BD.
    EXPECT_EQ(stem_inprocess::path_to_c_string("/a/\xff").error(),
              "path is not valid UTF-8: /a/\xEF\xBF\xBD");
    // The explicit lengths keep the literals from ending at the NUL: the 26 characters of message
    // text plus the 4-byte path make 30.
    EXPECT_EQ(stem_inprocess::path_to_c_string(std::string("/a\0b", 4)).error(),
              std::string("path contains a NUL byte: /a\0b", 30));
}

TEST(InProcessBackend, ErrorsOfInputEngineAndCancel) {
    const fs::path dir = temp_dir("errors");
    struct Case {
        const char* what;
        std::function<void()> make;
        bool cancel;
        std::string model;
        std::string expected;
        stem_engine::JobErrorKind kind = stem_engine::JobErrorKind::failed;
    };
    // Each engine status becomes its kind, not only its text.
    const std::vector<Case> cases = {
        {"empty data chunk", [&] { write_wav(dir, "", 0); }, false, "/nonexistent.bin",
         "invalid arguments", stem_engine::JobErrorKind::engine_arguments},
        {"cancel before start", [&] { write_input(dir, 44100); }, true, "/nonexistent.bin",
         "cancelled", stem_engine::JobErrorKind::cancelled},
        {"missing model", [&] { write_input(dir, 44100); }, false, "/nonexistent.bin",
         "failed to load model", stem_engine::JobErrorKind::model_load},
        // Refused before the engine is called: a plain failure.
        {"model path not UTF-8", [&] { write_input(dir, 44100); }, false, "/m\xff.bin",
         "path is not valid UTF-8: /m\xEF\xBF\xBD.bin"},
    };
    for (const Case& c : cases) {
        // Each case rewrites input.wav in the same folder and gets a new BackendRun, so no cancel
        // flag carries over. The cancelled case also names a missing model, and its expected
        // result shows that cancellation is noticed before the model load is reported.
        c.make();
        BackendRun run;
        run.cancel = c.cancel;
        auto result = run.separate(kBackend, dir, c.model);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().text, c.expected) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what;
    }
}

TEST(InProcessBackend, InputCheckComesFirst) {
    const fs::path dir = temp_dir("rate");
    write_wav(dir, "", 0, 48000);
    BackendRun run;
    // The model path is bad too, holding a NUL byte, so getting the sample-rate message proves
    // that the input is checked before the paths.
    auto result = run.separate(kBackend, dir, std::string("bad\0path", 8));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text,
              "Prepared WAV must be 44.1 kHz 16-bit stereo (got 48000 Hz, 2 ch, 16 bit)");
}

// The job prepares no more input than the engine takes: the bound the job is given is the
// engine's own, checked before the engine reads a frame or loads a model.
TEST(InProcessBackend, TheJobsLengthBoundIsTheEngines) {
    const auto status_for = [](std::uint64_t frames, std::string& message) {
        char error[512] = {};
        // Always reports a failed read. The lambda captures nothing, so it converts to the plain
        // function pointer the engine takes.
        const auto never_read = [](void*, std::uint64_t, std::uint64_t, float*) { return 0; };
        SeparationParams params = separation_default_params();
        params.model_path = "/no/such/model.bin";
        params.read_frames = never_read;
        params.total_frames = frames;
        params.output_dir = "/no/such/folder";
        const SeparationStatus status = separate_audio(&params, error, sizeof error);
        message = error;
        return status;
    };
    std::string message;
    // One frame over the bound is refused as an argument error; exactly the bound must get past
    // that check and fail for some other reason, since the model does not exist.
    EXPECT_EQ(status_for(stem_engine::kSeparableFrames + 1, message), SEPARATION_INVALID_ARGUMENTS);
    EXPECT_EQ(message, "audio is too long to separate (15 minute maximum)");
    EXPECT_NE(status_for(stem_engine::kSeparableFrames, message), SEPARATION_INVALID_ARGUMENTS)
        << message;
}

TEST(InProcessBackend, ThrowingProgressStopsTheRun) {
    const fs::path dir = temp_dir("panic");
    const fs::path model = dir / "model.bin";
    // Progress and window reads are only reached with a model that loads, so all the runs below
    // depend on this file and the test stops if it cannot be made.
    ASSERT_EQ(std::system((std::string(TW_PYTHON) + " " + TW_WEIGHTS_GENERATOR +
                           " --stems 4 --seed 1 --out " + model.string() + " >/dev/null")
                              .c_str()),
              0);
    write_input(dir, 2 * 44100);
    BackendRun run;
    // progress_callback catches this, so "boom" itself is lost and only the general callback
    // message comes back.
    run.progress = [](float) { throw std::runtime_error("boom"); };
    // Two one-second segments: the first progress report throws, the next cancel poll stops.
    auto result = run.separate(kBackend, dir, model.string(), 2, 1.0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "stem separation callback panicked");

    // A data chunk that claims more frames than the file holds fails in the window read,
    // and that text wins over the engine's own message.
    write_wav(dir, std::string(8, '\0'), 4000);
    BackendRun truncated;
    auto short_read = truncated.separate(kBackend, dir, model.string(), 1, 0.0);
    ASSERT_FALSE(short_read.has_value());
    // 4000 declared bytes promise 1000 frames while the file holds 8 bytes, or 2 frames. The kind
    // is engine_input because the stored read error is examined before the engine's status.
    EXPECT_EQ(short_read.error().text, "Truncated input WAV window");
    EXPECT_EQ(short_read.error().kind, stem_engine::JobErrorKind::engine_input);

    // A job folder the engine cannot make its stem files in: a file stands where the stems'
    // folder should be.
    write_input(dir, 44100);
    std::ofstream(dir / "taken") << "a file, not a folder";
    BackendRun unwritable;
    // Built by hand because BackendRun::separate passes the input's folder as the output, while
    // this case needs the two to differ.
    SeparationRequest request{0.0,
                              model.string(),
                              (dir / "input.wav").string(),
                              (dir / "taken").string(),
                              unwritable.cancel,
                              1};
    auto refused = kBackend.separate(request, unwritable.progress);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, stem_engine::JobErrorKind::engine_output) << refused.error();

    // And a full run writes the four stems, with progress rising to 1.
    BackendRun full;
    write_input(dir, 2 * 44100);
    auto ok = full.separate(kBackend, dir, model.string(), 2, 12.0);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    // Must hold before the next line, as back() on an empty vector is undefined.
    ASSERT_FALSE(full.fractions.empty());
    EXPECT_EQ(full.fractions.back(), 1.0f);
    // 2 seconds are 88200 frames; at 8 bytes each that is 705600 bytes, which every stem file must
    // exceed.
    for (const char* name :
         {"target_0_drums.wav", "target_1_bass.wav", "target_2_other.wav", "target_3_vocals.wav"})
        EXPECT_GT(fs::file_size(dir / name), 2u * 44100 * 8) << name;
}
