/*
 * Carries one job from its source to a stored manifest, and the first step that fails ends it with
 * that step's error. The prepared input.wav goes into the job folder, separate_stage passes its
 * path to the backend or else the sidecar, and the stems are then looked for in that same folder
 * under the catalogue entry's file names. A failed run leaves its files there for the caller to
 * remove. The entry and cancel pointers must be set, and child_slot too when a sidecar runs.
 */
#include "jobs/run_job.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "stem_engine/job_progress.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/prepare_input.hpp"
#include "stem_engine/prepared_wav.hpp"

namespace stem_engine {
namespace fs = std::filesystem;
namespace {

std::string trimmed(const std::string& s) {
    // The unsigned char parameter keeps bytes above 127 from turning negative; the range from tab
    // to carriage return also takes in newline, vertical tab and form feed.
    const auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = s.size();
    while (begin < end && space(s[begin])) ++begin;
    while (end > begin && space(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The separating stage; the sidecar's output text on success (empty after a backend).
SidecarResult separate_stage(const JobRun& run, const std::string& input_wav,
                             JobProgress& progress) {
    if (run.engine.backend) {
        const BackendOptions options = run.engine.backend->options_for_format(run.entry->format);
        SeparationRequest request{options.segment_seconds, run.model_path, input_wav,
                                  run.job_folder,          *run.cancel,    run.threads};
        SeparationProgressCallback callback = [&progress](float fraction) {
            // NaN bypasses the clamp and is passed on, since JobProgress::report counts it as 0
            // and so keeps the last percentage.
            const float clamped =
                std::isnan(fraction) ? fraction : std::clamp(fraction, 0.0f, 1.0f);
            // Separation fills the span from 5 to 97 percent: a fraction of 0.5 gives 5 + 46 = 51.
            report_job_progress(progress, "separating", 5.0f + 92.0f * clamped);
        };
        if (auto separated = run.engine.backend->separate(request, callback); !separated)
            return std::unexpected(separated.error());
        // A cancel that arrived during the backend's run wins even though the backend reported
        // success.
        if (run.cancel->load()) return std::unexpected(job_cancelled());
        return std::string();
    }
    if (run.sidecar_program && run.engine.sidecar)
        return run.engine.sidecar->run(SidecarJob{*run.sidecar_program, run.model_path, input_wav,
                                                  run.job_folder, run.threads},
                                       progress, *run.child_slot, *run.cancel);
    return std::unexpected(job_failed(std::string("No separation backend available")));
}

}  // namespace

std::expected<JobManifest, JobError> run_separation_job(const JobRun& run) {
    JobProgress progress(run.engine.events, run.job_id);
    report_job_progress(progress, "preparing", 0);
    const std::string input_wav = (fs::path(run.job_folder) / "input.wav").string();

    // A backend that separates only so much audio is never handed more: the rest would be
    // decoded and written only to be refused.
    const std::optional<std::uint64_t> separable =
        run.engine.backend ? run.engine.backend->options_for_format(run.entry->format).max_frames
                           : std::nullopt;
    auto prepared =
        prepare_job_input(run.read_path.empty() ? run.source_path : run.read_path, run.selection,
                          input_wav, *run.cancel, progress, separable.value_or(kMaxPreparedFrames));
    if (!prepared) return std::unexpected(prepared.error());
    report_job_progress(progress, "preparing", 5);
    // The length comes from the prepared frames at the prepared rate, not from the source's own
    // rate or frame count.
    const double duration_seconds =
        static_cast<double>(prepared->frames) / static_cast<double>(kPreparedRate);
    if (run.cancel->load()) return std::unexpected(job_cancelled());
    report_job_progress(progress, "separating", 5);

    auto output = separate_stage(run, input_wav, progress);
    if (!output) return std::unexpected(output.error());
    report_job_progress(progress, "writing", 97);

    JobManifest manifest{manifest_source_name(run.source_path),
                         run.entry->id,
                         duration_seconds,
                         {},
                         run.source_path};
    for (const stem_models::ExpectedStem& stem : run.entry->stems) {
        const fs::path path = fs::path(run.job_folder) / stem.file_name;
        std::error_code error;
        // The error_code overload reports a missing stem through error instead of throwing, so it
        // ends in the same message as a stem that is too small. A file of 1024 bytes fails and one
        // of 1025 passes.
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || size <= kMinimumStemBytes)
            return std::unexpected(job_failed("Stem separation produced no usable '" +
                                              std::string(stem.key) + "' output (" + path.string() +
                                              "): " + trimmed(*output)));
        manifest.stems.push_back(StemFile{std::string(stem.key), utf8_lossy(path.string())});
    }
    // The manifest is stored only after the whole stem list has passed, so a stem that fails the
    // check leaves no manifest from this run.
    if (auto stored = store_job_manifest(run.job_folder, manifest); !stored)
        return std::unexpected(job_failed(stored.error()));
    report_job_progress(progress, "writing", 100);
    log_line(LogLevel::info, kEngineTarget, "Stem separation job '" + run.job_id + "' completed");
    return manifest;
}

}  // namespace stem_engine
