/*
 * Takes a registered job from its install check to its final outcome on the calling thread. Each
 * exit of start_separation_job goes through settle, which takes the job out of the shared table
 * and wakes those waiting on jobs_left. The folder is created only after the model check has
 * passed, and its creation doubles as the test that the job id is unused. The check and the run
 * are wrapped as tasks of their own, so a failure of either still reaches settle as an ordinary
 * job error.
 */
#include "jobs/start_job.hpp"

#include <algorithm>
#include <system_error>

#include "jobs/run_job.hpp"
#include "platform/system_info.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/stale_sweep.hpp"

namespace stem_engine {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxJobThreads = 8;

// The jobs folder with its parents, then the job folder itself, once.
std::expected<void, std::string> create_job_folder(const JobRequest& request) {
    const fs::path folder(request.job_folder);
    std::error_code error;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), error);
        if (error)
            return std::unexpected("Failed to create jobs directory '" +
                                   utf8_lossy(folder.parent_path().string()) +
                                   "': " + error.message());
    }
    // create_directory returns false without an error when the directory already exists, and
    // file_exists covers another kind of file at that path. Both count as a used id, so two jobs
    // never share a folder.
    if (fs::create_directory(folder, error)) return {};
    if (!error || error == std::errc::file_exists)
        return std::unexpected("Job id '" + request.job_id +
                               "' has already been used; clear it before reusing it");
    return std::unexpected("Failed to create job directory '" + utf8_lossy(folder.string()) +
                           "': " + error.message());
}

// Settles the outcome with the job table locked.
JobOutcome settle(const JobRequest& request, JobOutcome outcome, bool run) {
    StemEngineShared& shared = *request.engine.shared;
    std::lock_guard lock(shared.jobs_mutex);
    const auto entry = shared.jobs.find(request.job_id);
    // The cancel flag's address identifies the run. If the entry is gone or belongs to a newer job
    // with the same id, this run ends as cancelled and leaves both the entry and the folder alone.
    if (entry == shared.jobs.end() || entry->second.cancel != request.cancel)
        return std::unexpected(job_cancelled());
    if (request.cancel->load()) outcome = std::unexpected(job_cancelled());
    // With run false the folder may belong to an earlier job that used the same id, so only a job
    // that got as far as running removes it. The table entry is still present meanwhile.
    if (run && !outcome) remove_without_following(request.job_folder);
    shared.jobs.erase(entry);
    shared.jobs_left.notify_all();
    return outcome;
}

}  // namespace

std::size_t hardware_threads(unsigned processors) {
    if (processors == 0) return 4;
    return std::min<std::size_t>(processors, 4);
}

std::size_t settle_thread_count(const SeparationBackend* backend, stem_models::ModelFormat format,
                                std::optional<std::size_t> requested, unsigned processors) {
    // Dropping a request of 0 here lets both branches below treat it as no request.
    if (requested && *requested == 0) requested.reset();
    if (backend) {
        const BackendOptions options = backend->options_for_format(format);
        // A backend limit of 0 means one thread, and no limit exceeds 8. With max_threads 16 a
        // request for 12 gives 8; with max_threads 2 it gives 2.
        const std::size_t limit =
            options.max_threads == 0 ? 1 : std::min(options.max_threads, kMaxJobThreads);
        const std::size_t base = requested ? *requested : std::max<std::size_t>(options.threads, 1);
        return std::max<std::size_t>(std::min(base, limit), 1);
    }
    if (requested) return std::min(*requested, kMaxJobThreads);
    // Without a backend or a request the processor count decides: 2 processors give 2 threads, 16
    // give 4.
    return hardware_threads(processors);
}

namespace {

JobOutcome start_separation_job(const JobRequest& request) {
    auto check = run_task_here<InstallResult>(
        [&] { return request.install_check(request.engine, request.model); });
    if (!check)
        return settle(request,
                      std::unexpected(job_failed(
                          task_failure_text("Model check task failed: ", check.error()))),
                      false);
    // Two layers of failure are told apart: above, the check task itself failed; here it ran and
    // refused the model, and its own error is passed on unchanged.
    if (!*check) return settle(request, std::unexpected(check->error()), false);
    const ModelChoice choice = **check;

    if (auto created = create_job_folder(request); !created)
        return settle(request, std::unexpected(job_failed(created.error())), false);

    const JobRun run{request.engine,
                     choice.entry,
                     request.source_path,
                     choice.path.string(),
                     request.sidecar_program,
                     request.job_folder,
                     request.job_id,
                     settle_thread_count(request.engine.backend.get(), choice.entry->format,
                                         request.threads, logical_processor_count()),
                     request.selection,
                     request.child_slot,
                     request.cancel,
                     request.read_path};
    auto ran = run_task_here<JobOutcome>([&] { return run_separation_job(run); });
    // A failure of the task itself becomes a job_failed outcome, so settle still removes the
    // folder and the table entry.
    JobOutcome outcome = ran ? std::move(*ran)
                             : JobOutcome(std::unexpected(job_failed(task_failure_text(
                                   "Stem separation task failed: ", ran.error()))));
    return settle(request, std::move(outcome), true);
}

}  // namespace

TaskHandle<JobOutcome>::Outcome run_separation_job_task(const JobRequest& request) {
    return run_task_here<JobOutcome>([&] { return start_separation_job(request); });
}

}  // namespace stem_engine
