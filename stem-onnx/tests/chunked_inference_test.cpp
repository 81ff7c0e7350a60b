// The segment loop through the real runtime with the tiny scaling models: geometry,
// fades, blending across segment boundaries, silence padding, progress, cancellation and
// its failures.
#include "chunking/chunked_inference.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/onnx_environment.hpp"
#include "test_support.hpp"

namespace stem_onnx {
namespace {

using testing::model_path;
using testing::reference_stem;
using testing::scale_model;

// Segments start every 257,985 frames and read up to 343,980, so neighbours share 85,995 frames.
// Each one emits only the frames before the next one's start, which is why the emit counts add up
// to the total.
TEST(SegmentGeometry, SegmentsCoverTheTrackAndEmitEveryFrameOnce) {
    struct Case {
        std::uint64_t total;
        std::vector<SegmentSpan> spans;  // start, length, emit
    };
    // At 343,980 frames the first segment already reads the whole track, but it emits only
    // 257,985, so a second one emits the other 85,995. At 600,000 the emits are 257,985 + 257,985
    // + 84,030.
    const std::vector<Case> cases = {
        {1, {{0, 1, 1}}},
        {257'985, {{0, 257'985, 257'985}}},
        {257'986, {{0, 257'986, 257'985}, {257'985, 1, 1}}},
        {343'980, {{0, 343'980, 257'985}, {257'985, 85'995, 85'995}}},
        {600'000, {{0, 343'980, 257'985}, {257'985, 342'015, 257'985}, {515'970, 84'030, 84'030}}},
    };
    for (const Case& c : cases) {
        // Has to stop the test on a mismatch, because the loop below asks for as many spans as the
        // case lists.
        ASSERT_EQ(segment_count(c.total), c.spans.size()) << c.total;
        for (std::size_t s = 0; s < c.spans.size(); ++s) {
            const SegmentSpan span = segment_span(s, c.total);
            EXPECT_EQ(span.start, c.spans[s].start) << c.total << " segment " << s;
            EXPECT_EQ(span.length, c.spans[s].length) << c.total << " segment " << s;
            EXPECT_EQ(span.emit, c.spans[s].emit) << c.total << " segment " << s;
        }
    }
}

// The weight rises as j / 85,994 from the start and falls the same way to the end, with 1 in
// between. The first frame of a track lies in one segment alone, so a zero weight there would
// leave the weighted mean nothing to divide by.
TEST(FadeWeights, RampUpAndDownAndNeverZero) {
    const auto w = fade_weights();
    ASSERT_EQ(w.size(), kSegmentFrames);
    // The smallest weight, one step of the ramp. Frame 0 would get 0 and is lifted to this, so it
    // equals frame 1; the last two frames mirror that.
    const float floor = 1.0f / 85'994.0f;
    EXPECT_EQ(w[0], floor);
    EXPECT_EQ(w[1], floor);
    EXPECT_EQ(w[2], 2.0f / 85'994.0f);
    EXPECT_EQ(w[85'994], 1.0f);
    EXPECT_EQ(w[200'000], 1.0f);
    EXPECT_EQ(w[257'985], 1.0f);
    EXPECT_EQ(w[343'978], floor);
    EXPECT_EQ(w[343'979], floor);
    // Across an overlap the falling and the rising weight add up to one, but at its ends.
    for (std::size_t j : {std::size_t{1}, std::size_t{40'000}, std::size_t{85'993}})
        EXPECT_NEAR(w[kStrideFrames + j] + w[j], 1.0f, 1e-6f) << j;
    // At the first frame of an overlap the falling weight is still 1 and the rising one is the
    // floor, so the sum is 1 + 1 / 85,994. The blend therefore has to divide by the sum of the
    // weights.
    EXPECT_NEAR(w[kStrideFrames] + w[0], 85'995.0f / 85'994.0f, 1e-6f);
}

// A job folder with input.wav of `frames` test frames, its reader, a session over
// `model_file` and the four outputs.
struct LoopRun {
    std::filesystem::path folder;
    // The parts are optional because any step of the set-up can fail; ready() tells whether all of
    // them are there.
    std::optional<PreparedWavReader> reader;
    std::optional<OnnxModel> model;
    std::optional<StemWriterSet> outputs;
    std::atomic<bool> cancel{false};
    std::vector<float> progress;

    // A constructor cannot use ASSERT, which returns from the function, so a failed step is
    // reported with EXPECT and leaves its member empty. Tests must check ready() before they call
    // run().
    LoopRun(const std::string& name, std::uint64_t frames,
            const std::string& model_file = "scale.onnx") {
        folder = testing::fresh_folder(name);
        testing::write_test_wav(folder / "input.wav", frames);
        auto opened = open_prepared_wav((folder / "input.wav").string());
        EXPECT_TRUE(opened) << opened.error();
        if (opened) reader.emplace(std::move(*opened));
        auto runtime = testing::test_runtime();
        if (!runtime) return;
        auto environment = shared_environment(*runtime);
        EXPECT_TRUE(environment) << environment.error();
        auto session = create_session(runtime, *environment, model_path(model_file),
                                      SessionSettings{2, false});
        EXPECT_TRUE(session) << session.error();
        if (session) model.emplace(OnnxModel{std::move(*session)});
        // The same frame count goes into the input file and the outputs, so the two agree unless a
        // test changes one afterwards.
        auto created = create_stem_outputs(folder, frames);
        EXPECT_TRUE(created) << created.error();
        if (created) outputs.emplace(std::move(*created));
    }

    bool ready() const { return reader && model && outputs; }

    // The frame count is a parameter of its own so that a test can pass one that disagrees with
    // the input. Each fraction is recorded before on_progress runs, so a callback that cancels
    // still leaves its own step in the list.
    std::expected<void, stem_engine::JobError> run(std::uint64_t total_frames,
                                                   std::function<void(float)> on_progress = {}) {
        return run_chunked_inference(total_frames, *reader, *model, *outputs, cancel,
                                     [&](float fraction) {
                                         progress.push_back(fraction);
                                         if (on_progress) on_progress(fraction);
                                     });
    }

    // Finishes the outputs (once) and reads stem k back.
    std::vector<float> finished_stem(int stem) {
        // Finishing renames the part files, so a second attempt would find nothing to rename. The
        // committed flag lets a test read several stems from one run.
        if (!outputs->committed) {
            auto finished = finish_stem_outputs(*outputs);
            EXPECT_TRUE(finished) << finished.error();
        }
        return testing::read_stem_file(folder / kStemFileNames[stem]).samples;
    }
};

// The three lengths give a single segment, a second segment of just one frame, and three segments
// whose last is shorter than a full overlap.
TEST(ChunkedInference, BlendsSegmentsExactlyAsTheWeightedMeanOfTheirOutputs) {
    for (std::uint64_t frames :
         {std::uint64_t{1}, std::uint64_t{257'986}, std::uint64_t{600'000}}) {
        LoopRun loop("loop-blend", frames);
        ASSERT_TRUE(loop.ready());
        auto ran = loop.run(frames);
        ASSERT_TRUE(ran) << ran.error();
        const std::uint64_t segments = segment_count(frames);
        ASSERT_EQ(loop.progress.size(), segments);
        // One report per segment, so three segments give 1/3, 2/3 and 1. The expected value uses
        // the same float division, which allows an exact comparison.
        for (std::uint64_t s = 0; s < segments; ++s)
            EXPECT_EQ(loop.progress[s], static_cast<float>(s + 1) / static_cast<float>(segments));
        EXPECT_EQ(loop.progress.back(), 1.0f);

        for (int stem = 0; stem < 4; ++stem) {
            const auto written = loop.finished_stem(stem);
            const auto expected = reference_stem(frames, stem, scale_model);
            // Samples are interleaved, two per frame, so channel c of frame t is at 2 * t + c.
            ASSERT_EQ(written.size(), 2 * frames) << frames;
            // Compared bit for bit, so even a change in the order of the float operations in the
            // loop can fail here while the audio still sounds the same.
            ASSERT_TRUE(written == expected) << frames << " frames, stem " << stem;
            // Unit gain everywhere, the first and the last frames included: the output is the
            // model's, up to rounding.
            for (std::uint64_t t : {std::uint64_t{0}, frames / 2, frames - 1,
                                    std::min<std::uint64_t>(frames - 1, 300'000)})
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(written[2 * t + c],
                                testing::test_sample(t, c) / 32768.0f * testing::kStemFactors[stem],
                                2e-7f)
                        << "frame " << t;
        }
    }
}

TEST(ChunkedInference, AShortLastSegmentIsPaddedWithSilence) {
    // This model adds each channel's mean over the whole segment, so whatever fills the
    // rest of a short last segment shows in its output. Frames past 343,979 are covered
    // by the last segment alone.
    const std::uint64_t frames = 400'000;
    // The second segment starts at 257,985 and holds 142,015 frames, so 201,965 frames of it have
    // to be filled.
    LoopRun loop("loop-padding", frames, "scale_plus_mean.onnx");
    ASSERT_TRUE(loop.ready());
    ASSERT_TRUE(loop.run(frames));
    const auto written = loop.finished_stem(2);
    for (int c = 0; c < 2; ++c) {
        double sum = 0;
        for (std::uint64_t t = kStrideFrames; t < frames; ++t)
            sum += testing::test_sample(t, c) / 32768.0;
        // Divides by the full segment length and not by the 142,015 real frames, because silence
        // counts in the mean as zeros. Samples left over from the first segment would shift the
        // result.
        const double mean_with_silence = sum / static_cast<double>(kSegmentFrames);
        // 343,980 is the first frame past the end of segment 0. From there one segment
        // contributes, so its weight cancels out and the mean shows undiluted.
        for (std::uint64_t t : {std::uint64_t{343'980}, std::uint64_t{370'000}, frames - 1}) {
            const double expected =
                testing::test_sample(t, c) / 32768.0 * testing::kStemFactors[2] + mean_with_silence;
            EXPECT_NEAR(written[2 * t + c], expected, 1e-6) << "frame " << t << " channel " << c;
        }
    }
}

// The set-up works with zero frames and makes outputs that expect none; it is the loop that
// refuses. The empty progress list shows that no segment was reported.
TEST(ChunkedInference, NoAudioFailsBeforeAnyRead) {
    LoopRun loop("loop-empty", 0);
    ASSERT_TRUE(loop.ready());
    auto ran = loop.run(0);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text, "Prepared input has no audio");
    EXPECT_TRUE(loop.progress.empty());
}

TEST(ChunkedInference, ACancelBetweenSegmentsStopsBeforeTheNextRead) {
    const std::uint64_t frames = 600'000;
    LoopRun loop("loop-cancel", frames);
    ASSERT_TRUE(loop.ready());
    // The flag is set from within the first progress report, after that segment was written and
    // before the loop looks at the flag again.
    auto ran = loop.run(frames, [&](float) { loop.cancel = true; });
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text, "cancelled");
    EXPECT_EQ(ran.error().kind, stem_engine::JobErrorKind::cancelled);
    EXPECT_EQ(loop.progress.size(), 1u);
    // Each writer got the first segment's 257,985 frames and nothing more. The set is never
    // committed, so the partial files disappear with it.
    for (const auto& writer : loop.outputs->writers)
        EXPECT_EQ(writer.written_frames, kStrideFrames);
}

TEST(ChunkedInference, ACancelAfterTheLastSegmentsCheckIsLeftToTheCaller) {
    const std::uint64_t frames = 257'986;
    LoopRun loop("loop-late-cancel", frames);
    ASSERT_TRUE(loop.ready());
    // The report of 1 comes after the loop's last look at the flag, so the run still succeeds. A
    // caller that wants to honour such a late cancel has to check the flag itself after the loop.
    auto ran = loop.run(frames, [&](float fraction) {
        if (fraction == 1.0f) loop.cancel = true;
    });
    EXPECT_TRUE(ran) << ran.error();
    EXPECT_EQ(loop.progress, (std::vector<float>{0.5f, 1.0f}));
}

TEST(ChunkedInference, AFileCutShortAfterItWasCheckedIsATruncatedDataChunk) {
    const std::uint64_t frames = 600'000;
    LoopRun loop("loop-truncated", frames);
    ASSERT_TRUE(loop.ready());
    // Keeps the 44-byte header and 400,000 frames of 4 bytes. The reader was opened before this
    // and still expects 600,000. Segment 0 needs frames up to 343,979 and succeeds; segment 1
    // needs them up to 599,999 and runs out.
    std::filesystem::resize_file(loop.folder / "input.wav", 44 + 4 * 400'000);
    auto ran = loop.run(frames);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text, "Truncated data chunk");
    EXPECT_EQ(loop.progress.size(), 1u);  // the first segment went out before
    EXPECT_EQ(loop.outputs->writers[3].written_frames, kStrideFrames);
}

// Each block breaks one agreement and expects an error in place of a wrong result. The separate
// scopes end one run, its files included, before the next begins.
TEST(ChunkedInference, BrokenAgreementsWithTheCallerAreInternalErrors) {
    {
        LoopRun loop("loop-span", 1'000);
        ASSERT_TRUE(loop.ready());
        auto ran = loop.run(1'001);  // more frames than the input holds
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().text, "internal error: WAV span out of range");
    }
    {
        LoopRun loop("loop-length", 1'000);
        ASSERT_TRUE(loop.ready());
        // Makes the model's segment length differ from the length the loop works with, which must
        // be caught before any inference.
        loop.model->segment_frames = 1'000;
        auto ran = loop.run(1'000);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().text, "internal error: segment length mismatch");
    }
    {
        LoopRun loop("loop-writers", 1'000);
        ASSERT_TRUE(loop.ready());
        // This writer now expects one frame fewer than the segment emits, so accepting the audio
        // would put more into the file than its header declares.
        loop.outputs->writers[2].expected_frames = 999;
        auto ran = loop.run(1'000);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error().text, "internal error: stem frames out of range");
        EXPECT_EQ(loop.outputs->writers[1].written_frames, 1'000u);  // writers before it got theirs
    }
}

}  // namespace
}  // namespace stem_onnx
