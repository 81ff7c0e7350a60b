// A whole ONNX separation through the backend and the real runtime: the four stems on
// success, one message and no stem file on every failure.
#include "lib/onnx_backend.hpp"

#include <gtest/gtest.h>

#include "chunking/chunked_inference.hpp"
#include "stem_engine/engine_dispatch.hpp"
#include "test_support.hpp"

namespace stem_onnx {
namespace {

using stem_engine::BackendOptions;
using stem_engine::ModelFormat;
using stem_engine::SeparationRequest;
using testing::folder_listing;
using testing::model_path;

const BackendOptions kOnnxOptions{std::nullopt, 4, 8};

// Returns null when the runtime cannot be loaded, so each test asserts the pointer before it uses
// the backend.
std::shared_ptr<const OnnxBackend> make_backend(bool extra_session_options = false) {
    auto runtime = testing::test_runtime();
    return runtime ? std::make_shared<OnnxBackend>(runtime, kOnnxOptions, extra_session_options)
                   : nullptr;
}

// One separation in a fresh folder that starts with nothing but input.wav. A job cannot be copied
// or moved, which the atomic member rules out, and that keeps the pointer captured by on_progress
// valid.
struct Job {
    std::filesystem::path folder;
    std::atomic<bool> cancel{false};
    std::vector<float> progress;
    // A test may replace this callback, for example to cancel at a certain step; the progress list
    // then stays empty.
    stem_engine::SeparationProgressCallback on_progress;

    Job(const std::string& name, std::uint64_t frames) : folder(testing::fresh_folder(name)) {
        testing::write_test_wav(folder / "input.wav", frames);
        on_progress = [this](float fraction) { progress.push_back(fraction); };
    }

    // Takes the backend interface, so the same job can run directly on the ONNX backend or through
    // the dispatcher.
    stem_engine::SeparationResult separate(const stem_engine::SeparationBackend& backend,
                                           const std::string& model, std::size_t threads = 0) {
        // The request refers to the job's own flag, so a progress callback can cancel the
        // separation while it runs.
        const SeparationRequest request{.segment_seconds = std::nullopt,
                                        .model_path = model,
                                        .input_wav = (folder / "input.wav").string(),
                                        .output_dir = folder.string(),
                                        .cancel = cancel,
                                        .threads = threads};
        return backend.separate(request, on_progress);
    }

    std::vector<std::string> files() const { return folder_listing(folder); }
};

const std::vector<std::string> kOnlyInput = {"input.wav"};

// The separation fails with exactly `message` and leaves no stem file in the job folder.
void expect_clean_failure(Job& job, const stem_engine::SeparationBackend& backend,
                          const std::string& model, const std::string& message,
                          stem_engine::JobErrorKind kind = stem_engine::JobErrorKind::failed) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The model must lie
    // outside the job folder or not exist, since the folder may hold nothing but the input at the
    // end.
    auto separated = job.separate(backend, model);
    ASSERT_FALSE(separated) << model;
    EXPECT_EQ(separated.error().text, message) << model;
    EXPECT_EQ(separated.error().kind, kind) << model;
    EXPECT_EQ(job.files(), kOnlyInput) << model;
}

TEST(OnnxBackend, AnswersTheCheapOperationsFromItsSettings) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    EXPECT_EQ(backend->name(), "onnx");
    EXPECT_EQ(backend->options(), kOnnxOptions);
    // The options are the same for a format the backend does not support; supports_format is what
    // tells the formats apart.
    EXPECT_EQ(backend->options_for_format(ModelFormat::ggml), kOnnxOptions);
    EXPECT_TRUE(backend->supports_format(ModelFormat::onnx));
    EXPECT_FALSE(backend->supports_format(ModelFormat::ggml));
    // A request for 0 threads becomes 1, a request for 3 is kept, and 20 is cut to 8.
    EXPECT_EQ(backend->intra_op_threads(0), 1u);
    EXPECT_EQ(backend->intra_op_threads(3), 3u);
    EXPECT_EQ(backend->intra_op_threads(20), 8u);
}

TEST(OnnxBackend, SeparatesIntoFourCompleteStemFiles) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    const std::uint64_t frames = 300'000;
    Job job("backend-success", frames);
    auto separated = job.separate(*backend, model_path("scale.onnx"), 3);
    ASSERT_TRUE(separated) << separated.error();
    // The exact list also proves that no name ending in .part is left over.
    EXPECT_EQ(job.files(),
              (std::vector<std::string>{"input.wav", "target_0_drums.wav", "target_1_bass.wav",
                                        "target_2_other.wav", "target_3_vocals.wav"}));
    // 300,000 frames take two segments, the second emitting the 42,015 frames past 257,985, so the
    // reports are one half and one.
    EXPECT_EQ(job.progress, (std::vector<float>{0.5f, 1.0f}));
    for (int stem = 0; stem < 4; ++stem) {
        const auto path = job.folder / kStemFileNames[stem];
        // The header's 44 bytes plus 8 per frame give 2,400,044 bytes.
        EXPECT_EQ(std::filesystem::file_size(path), 44 + frames * 8);
        const auto written = testing::read_stem_file(path).samples;
        EXPECT_TRUE(written == testing::reference_stem(frames, stem, testing::scale_model))
            << "stem " << stem;
    }
}

TEST(OnnxBackend, TheRuntimesOwnLogLinesAreDropped) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-quiet", 1'000);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto separated = job.separate(*backend, model_path("scale.onnx"), 2);
    // Reading the captured text also ends the capture. Both streams are restored before the ASSERT
    // below, so its message can reach the console.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(separated) << separated.error();
    EXPECT_EQ(out, "");
    // Standard output has to be empty on every processor, standard error only where the processor
    // offers AVX2, which is asked at run time.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(err, "");
    }
}

TEST(OnnxBackend, TheExtraSessionSettingsStillSeparate) {
    auto backend = make_backend(true);
    ASSERT_TRUE(backend);
    Job job("backend-extra-options", 1'000);
    auto separated = job.separate(*backend, model_path("scale.onnx"), 1);
    ASSERT_TRUE(separated) << separated.error();
    // Five files are the input and the four stems; this test looks at neither the samples nor the
    // names.
    EXPECT_EQ(job.files().size(), 5u);
}

TEST(OnnxBackend, RunsBehindTheDispatcherForOnnxModels) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    // The first engine is null, so the dispatcher has to work with the ONNX backend alone.
    const stem_engine::EngineDispatch dispatch(nullptr, backend);
    EXPECT_TRUE(dispatch.supports_format(ModelFormat::onnx));
    Job job("backend-dispatch", 5'000);
    auto separated = job.separate(dispatch, model_path("scale.onnx"));
    ASSERT_TRUE(separated) << separated.error();
    EXPECT_EQ(job.files().size(), 5u);
}

TEST(OnnxBackend, ACancelBeforeTheCallNeverOpensTheModel) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-cancel-first", 1'000);
    // Set before the call, so the very first check of the flag has to stop the job.
    job.cancel = true;
    // The model does not exist: reaching it would give a load failure instead.
    expect_clean_failure(job, *backend, (job.folder / "absent.onnx").string(), "cancelled",
                         stem_engine::JobErrorKind::cancelled);
}

// The segment loop reports success for a cancel this late, as its own tests show. The backend
// therefore has to look at the flag once more before the stems may keep their final names.
TEST(OnnxBackend, ACancelDuringTheLastSegmentDeletesTheCompleteStems) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-cancel-last", 257'986);
    // 257,986 frames make two segments, so the fractions are 0.5 and 1, and the comparison with 1
    // is exact.
    job.on_progress = [&](float fraction) {
        if (fraction == 1.0f) job.cancel = true;
    };
    expect_clean_failure(job, *backend, model_path("scale.onnx"), "cancelled",
                         stem_engine::JobErrorKind::cancelled);
}

TEST(OnnxBackend, AMalformedInputFailsBeforeTheModelIsTouched) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-bad-input", 10);
    // A RIFF header whose form type reads WAVX where WAVE belongs, with nothing after it.
    testing::write_bytes(job.folder / "input.wav",
                         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'X'});
    // The model does not exist either, so an error about the input shows that the input is
    // examined first.
    auto separated = job.separate(*backend, (job.folder / "absent.onnx").string());
    ASSERT_FALSE(separated);
    EXPECT_EQ(separated.error().text, "Input WAV is not a RIFF/WAVE file");
}

TEST(OnnxBackend, AMissingModelFileIsALoadFailureNamingThePath) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-missing-model", 10);
    const std::string model = (job.folder / "absent.onnx").string();
    // The whole message is compared, and the path has to appear in it twice, once in the prefix
    // and once in the reason.
    expect_clean_failure(
        job, *backend, model,
        "Failed to load the model '" + model + "': File at `" + model + "` does not exist");
}

TEST(OnnxBackend, AFileThatIsNoModelCarriesTheRuntimesMessage) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-garbage-model", 10);
    const auto model = job.folder / "garbage.onnx";
    testing::write_bytes(model, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'o', 'n', 'n', 'x'});
    auto separated = job.separate(*backend, model.string());
    ASSERT_FALSE(separated);
    // Only the prefix is fixed. The reason after it is the runtime's wording, so the test merely
    // requires that there is one.
    const std::string prefix = "Failed to load the model '" + model.string() + "': ";
    EXPECT_TRUE(separated.error().text.starts_with(prefix)) << separated.error();
    EXPECT_GT(separated.error().text.size(), prefix.size());
    // The broken model lies in the job folder and must survive the cleanup, which is why this test
    // does not use expect_clean_failure.
    EXPECT_EQ(job.files(), (std::vector<std::string>{"garbage.onnx", "input.wav"}));
}

// Each model breaks one point: an input or output name, the output's type, its shape, or the
// input's type. The wrong shape lacks the leading dimension of 1, so it has three dimensions where
// four are expected.
TEST(OnnxBackend, AModelThatBreaksTheContractLeavesNoStemFile) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    struct Case {
        const char* model;
        std::string message;  // exact, or the prefix when `prefix_only`
        bool prefix_only;
    };
    // An empty message stands for the error about wrong names. That text contains the model's
    // path, which is known only inside the loop, so it is put together there.
    const std::vector<Case> cases = {
        {"wrong_input_name.onnx", "", false},
        {"wrong_output_name.onnx", "", false},
        {"wrong_output_type.onnx",
         "Failed to read the model output: the output holds float64 values, not float32", false},
        {"wrong_output_shape.onnx",
         "Unexpected model output shape [4, 2, 343980], expected [1, 4, 2, 343980]", false},
        {"wrong_input_type.onnx", "Inference failed: ", true},
    };
    for (const Case& c : cases) {
        Job job("backend-contract", 300'000);
        const std::string model = model_path(c.model);
        auto separated = job.separate(*backend, model);
        ASSERT_FALSE(separated) << c.model;
        const std::string expected = c.message.empty()
                                         ? "The model '" + model +
                                               "' is not the htdemucs 4-stem export (expected "
                                               "input 'mix' and output 'stems')"
                                         : c.message;
        if (c.prefix_only)
            EXPECT_TRUE(separated.error().text.starts_with(expected) &&
                        separated.error().text.size() > expected.size())
                << c.model << ": " << separated.error();
        else
            EXPECT_EQ(separated.error().text, expected) << c.model;
        EXPECT_EQ(job.files(), kOnlyInput) << c.model;
        // The input is long enough for two segments, so an empty list shows that the failure came
        // before the first one was complete.
        EXPECT_TRUE(job.progress.empty()) << c.model;
    }
}

TEST(OnnxBackend, AStemFileThatCannotBeWrittenFailsTheJobAndLeavesNoStem) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-disk-full", 300'000);
    // Writes to the bass file land on a device that is always full.
    const auto part = job.folder / "target_1_bass.wav.part";
    // The link is already there when the backend creates its part file under that name, so opening
    // it follows the link to the device. The cleanup unlinks the link itself and leaves the device
    // alone.
    std::filesystem::create_symlink("/dev/full", part);
    expect_clean_failure(
        job, *backend, model_path("scale.onnx"),
        "Failed to write " + part.string() + ": No space left on device (os error 28)");
    // The first segment sends 257,985 x 8 = 2,063,880 bytes to each stem, so the full device is
    // noticed before the first report and not only at the final flush.
    EXPECT_TRUE(job.progress.empty());
}

// A WAV without frames is accepted as input, and the segment loop then refuses it. By that time
// the outputs are open, and they go away because their set was never committed.
TEST(OnnxBackend, AnEmptyInputCreatesTheOutputsThenRemovesThem) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    Job job("backend-empty-input", 0);
    expect_clean_failure(job, *backend, model_path("scale.onnx"), "Prepared input has no audio");
}

TEST(OnnxBackend, ALibraryMissingBesideTheProgramLeavesOnnxUnsupported) {
    // The test program's folder holds no copy of the library.
    ASSERT_FALSE(std::filesystem::exists(library_beside_executable()));
    // A missing library gives a null backend and no exception, so a program can start without ONNX
    // support.
    EXPECT_EQ(load_onnx_backend(kOnnxOptions), nullptr);
    // With both engines null the dispatcher must still answer, and the answer for ONNX is no.
    const stem_engine::EngineDispatch dispatch(nullptr, load_onnx_backend(kOnnxOptions));
    EXPECT_FALSE(dispatch.supports_format(ModelFormat::onnx));
}

}  // namespace
}  // namespace stem_onnx
