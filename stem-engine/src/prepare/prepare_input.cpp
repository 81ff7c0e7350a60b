/*
 * Turns a source song, or a selected stretch of it, into a prepared WAV, refusing one over the
 * frame limit as early as its length can be told. After that check the decoder pushes blocks
 * through a callback that writes them directly, or through a resampler when the source rate
 * differs from kPreparedRate. The resampler is finished after the decoder has delivered its last
 * block, and the WAV is finalised after that.
 */
#include "stem_engine/prepare_input.hpp"

#include <algorithm>

#include "decode/source_decoder.hpp"
#include "decode/stated_length.hpp"
#include "resample/job_resampler.hpp"
#include "stem_engine/prepared_wav.hpp"
#include "stem_engine/probe_source.hpp"

namespace stem_engine {
namespace {

// The length the header states (or the selection's, within it) against the limit, so a
// song that cannot fit is refused before a packet is decoded or a byte written.
std::expected<void, JobError> check_declared_length(const std::string& path,
                                                    std::optional<Selection> selection,
                                                    std::uint64_t max_frames) {
    const std::optional<double> declared = probe_duration(path);
    std::optional<double> seconds = declared;
    if (selection) {
        const double end =
            declared ? std::min(selection->end_seconds, *declared) : selection->end_seconds;
        // The end is cut to the stated length first: 170 to 200 s of a 180 s song counts as 10 s.
        // A start past the end gives 0, not a negative length, and so passes here.
        seconds = std::max(0.0, end - selection->start_seconds);
    }
    if (seconds && *seconds * kPreparedRate > static_cast<double>(max_frames))
        return std::unexpected(
            JobError(JobErrorKind::too_long,
                     too_long_to_prepare(seconds, selection.has_value(), max_frames)));
    // A selection sets seconds even when the file states no length, so only whole files get here,
    // which is why the message below is given no length and false.
    if (!seconds) {
        // A file that states no length (an MP3 without a frame count) has its packets counted,
        // without decoding, until they pass the limit: refused before input.wav is started.
        const double limit = static_cast<double>(max_frames) / kPreparedRate;
        const std::optional<double> counted = counted_packet_seconds(path, limit);
        if (counted && *counted * kPreparedRate > static_cast<double>(max_frames))
            return std::unexpected(JobError(JobErrorKind::too_long,
                                            too_long_to_prepare(std::nullopt, false, max_frames)));
    }
    return {};
}

}  // namespace

std::expected<PreparedInput, JobError> prepare_job_input(const std::string& source_path,
                                                         std::optional<Selection> selection,
                                                         const std::string& input_wav_path,
                                                         const std::atomic<bool>& cancel,
                                                         JobProgress& progress,
                                                         std::uint64_t max_frames) {
    // A caller can lower the limit but not raise it above kMaxPreparedFrames; the check and the
    // writer both use the result.
    max_frames = std::min(max_frames, kMaxPreparedFrames);
    if (auto fits = check_declared_length(source_path, selection, max_frames); !fits)
        return std::unexpected(fits.error());
    auto decoder = SourceDecoder::open(source_path, selection);
    if (!decoder) return std::unexpected(job_failed(decoder.error()));
    const std::uint32_t rate = decoder->source_rate();

    auto writer = create_prepared_input(input_wav_path, max_frames);
    if (!writer) return std::unexpected(job_failed(writer.error()));
    std::optional<JobResampler> resampler;
    if (rate != kPreparedRate) {
        auto created = JobResampler::create(rate);
        if (!created) return std::unexpected(job_failed(created.error()));
        resampler.emplace(std::move(*created));
    }

    auto on_block = [&](std::span<const float> left,
                        std::span<const float> right) -> std::expected<void, std::string> {
        if (resampler) return resampler->push(left, right, *writer);
        return write_prepared_frames(*writer, left, right, left.size());
    };
    auto on_progress = [&](float pct) { progress.report("preparing", pct); };
    auto kept = decoder->run(cancel, on_progress, on_block);
    // The callback can return only a string, so the error kind cannot come from it. The writer is
    // asked whether it refused for length, and this test must come before the general return or
    // the too_long kind would be lost.
    if (!kept && writer->refused_as_too_long())
        return std::unexpected(JobError(JobErrorKind::too_long, kept.error().text));
    if (!kept) return std::unexpected(kept.error());

    if (resampler) {
        if (auto finished = resampler->finish(*writer, *kept, rate, cancel); !finished) {
            if (writer->refused_as_too_long())
                return std::unexpected(JobError(JobErrorKind::too_long, finished.error().text));
            return std::unexpected(finished.error());
        }
    }
    auto frames = finalise_prepared_wav(std::move(*writer));
    if (!frames) return std::unexpected(job_failed(frames.error()));
    // The count is known once the WAV is finalised, so an empty result is caught here.
    if (*frames == 0) return std::unexpected(job_failed("No audio could be decoded from the file"));
    return PreparedInput{*frames, rate, *kept};
}

}  // namespace stem_engine
