/*
 * Runs stem separation jobs one at a time and answers with the manifest plus time and memory
 * figures; other calls cancel a job or clear its folder. stems_separate measures around
 * run_command, which checks the arguments, enters the job in the shared table and runs it. The
 * table and the list of early cancels each have a mutex; code that needs both locks jobs_mutex
 * first. jobs_left wakes a job that is waiting for a cancelled one to leave the table.
 */
#include "stem_engine/separation_commands.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "jobs/job_id.hpp"
#include "jobs/start_job.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/selection.hpp"
#include "stem_engine/stale_sweep.hpp"
#include "tasks/memory_watch.hpp"

namespace stem_engine {
namespace fs = std::filesystem;
namespace {

// With the error_code overload a path that cannot be examined counts as no file instead of
// throwing.
bool is_existing_file(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// How long a new job waits for cancelled ones to finish stopping before it is "busy".
constexpr std::chrono::seconds kStoppingJobWait{60};

// True for an empty table as well, which is why may_answer_job tests for that separately.
bool only_stopping_jobs(const StemEngineShared& shared) {
    return std::ranges::all_of(shared.jobs,
                               [](const auto& entry) { return entry.second.cancel->load(); });
}

// Under the job table's lock: the job may be answered now (the table is free, a job that is
// not stopping holds it, or this job was cancelled before it started).
bool may_answer_job(StemEngineShared& shared, const std::string& job_id) {
    if (shared.jobs.empty() || !only_stopping_jobs(shared)) return true;
    // Taken while jobs_mutex is held, the same order as in register_job and stems_cancel; the
    // reverse order anywhere could deadlock.
    std::lock_guard cancelled(shared.cancelled_jobs_mutex);
    return std::ranges::find(shared.cancelled_jobs, job_id) != shared.cancelled_jobs.end();
}

// Registration under the job table's lock and then the cancelled list's; `cancelled` or
// `busy` when the job may not run. Jobs already cancelled (by the user, or because the page
// that asked for them is gone) are waited for while they stop: the user's next split is not
// refused because the last one is still unwinding its chunk.
std::expected<SeparationJob, JobError> register_job(StemEngineShared& shared,
                                                    const std::string& job_id) {
    std::unique_lock jobs(shared.jobs_mutex);
    if (!may_answer_job(shared, job_id)) {
        log_line(LogLevel::info, kEngineTarget,
                 "Stem separation job '" + job_id + "' waits for a cancelled job to stop");
        // The wait releases jobs_mutex, so the stopping job can take its entry out and notify. The
        // result is not needed: after a timeout the table is still occupied and the check below
        // answers busy. If two jobs wait, the first to register makes the other's condition true,
        // and that one is then busy.
        shared.jobs_left.wait_for(jobs, kStoppingJobWait,
                                  [&] { return may_answer_job(shared, job_id); });
    }
    // Locked only after the wait, because may_answer_job takes this mutex itself and would block
    // on it forever.
    std::lock_guard cancelled(shared.cancelled_jobs_mutex);
    // Comes before the busy check, so a job cancelled in advance is told so even while another
    // holds the table. Taking the id off the list lets a later job reuse it.
    if (take_cancelled_job(shared.cancelled_jobs, job_id)) return std::unexpected(job_cancelled());
    if (!shared.jobs.empty()) return std::unexpected(job_busy());
    SeparationJob job;
    // The table's copy and the returned one share the same cancel flag, which is how stems_cancel
    // reaches the running job.
    shared.jobs.emplace(job_id, job);
    return job;
}

// Takes the job's entry out again when it is still this job's.
void unregister_job(StemEngineShared& shared, const std::string& job_id, const SeparationJob& job) {
    std::lock_guard lock(shared.jobs_mutex);
    const auto entry = shared.jobs.find(job_id);
    // The id alone is not enough: once this job's entry is gone, another job may have registered
    // under the same id. The shared cancel flag tells the two apart.
    if (entry != shared.jobs.end() && entry->second.cancel == job.cancel) {
        shared.jobs.erase(entry);
        shared.jobs_left.notify_all();
    }
}

// The checks in their order, registration and the job itself: everything measured.
std::expected<JobManifest, JobError> run_command(const StemEngine& engine, const SeparateArgs& args,
                                                 const std::string& source_path,
                                                 SeparationContext& context) {
    // Checked first because the id becomes a folder name under jobs_dir further down.
    if (auto valid = validate_job_id(args.job_id); !valid)
        return std::unexpected(job_failed(valid.error()));
    auto selection = check_selection(args.start_seconds, args.end_seconds);
    if (!selection) return std::unexpected(job_failed(selection.error()));
    // A given read_path is the file that must exist, yet the message still names the source path.
    if (!is_existing_file(args.read_path.empty() ? source_path : args.read_path))
        return std::unexpected(job_failed("Source file '" + source_path + "' does not exist"));
    const stem_models::CatalogueEntry* model = nullptr;
    if (args.model) {
        model = stem_models::find_catalogue_model(*args.model);
        if (!model)
            return std::unexpected(job_failed("Unknown separation model '" + *args.model + "'"));
    }
    std::optional<std::string> sidecar_program;
    // The sidecar is needed only when the engine has no backend of its own; otherwise
    // sidecar_program stays empty.
    if (!engine.backend) {
        if (!engine.sidecar)
            return std::unexpected(job_failed(std::string("No desktop sidecar selected")));
        auto program = engine.sidecar->resolve();
        if (!program) return std::unexpected(job_failed(program.error()));
        sidecar_program = program->string();
    }
    const std::string job_folder = (engine.jobs_dir / args.job_id).string();

    // Placed after the argument and sidecar checks, so their early returns have no table entry to
    // undo.
    auto job = register_job(*engine.shared, args.job_id);
    if (!job) return std::unexpected(job.error());
    // The job is already in the table here, so this exit must remove it or later jobs would be
    // answered busy.
    if (engine.shared->installing.load()) {
        unregister_job(*engine.shared, args.job_id, *job);
        return std::unexpected(job_failed(std::string(
            "Wait for the splitter pack to finish installing before extracting stems.")));
    }

    const JobRequest request{
        args.job_id,
        source_path,
        job_folder,
        model,
        *selection,
        args.threads ? std::optional<std::size_t>(*args.threads) : std::nullopt,
        sidecar_program,
        engine,
        job->process,
        job->cancel,
        context.install_check,
        args.read_path};
    auto outcome = run_separation_job_task(request);
    if (!outcome) {
        // The job task never settled: take its entry out so later jobs are not "busy".
        unregister_job(*engine.shared, args.job_id, *job);
        return std::unexpected(
            job_failed(task_failure_text("Stem separation task failed: ", outcome.error())));
    }
    // The outer result says whether the task settled; the inner one, passed on here, is the job's
    // own manifest or error.
    return std::move(*outcome);
}

nlohmann::ordered_json result_json(const JobManifest& manifest, std::uint64_t elapsed_ms,
                                   std::uint64_t peak, const StemsRuntime& runtime) {
    nlohmann::ordered_json json = job_manifest_json(manifest);
    nlohmann::ordered_json measurement;
    measurement["elapsedMs"] = elapsed_ms;
    measurement["peakResidentBytes"] = peak;
    measurement["runtime"] = runtime.to_json();
    json["measurement"] = std::move(measurement);
    return json;
}

}  // namespace

void remember_cancelled_job(std::deque<std::string>& list, const std::string& job_id) {
    // A repeated cancel keeps the id's first place in the list, so it does not put off the id's
    // removal. When the list is full the oldest id goes. The list has no lock of its own: the
    // caller holds cancelled_jobs_mutex.
    if (std::find(list.begin(), list.end(), job_id) != list.end()) return;
    if (list.size() >= kMaxRememberedCancels) list.pop_front();
    list.push_back(job_id);
}

bool take_cancelled_job(std::deque<std::string>& list, const std::string& job_id) {
    const auto it = std::find(list.begin(), list.end(), job_id);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

std::expected<nlohmann::ordered_json, JobError> stems_separate(const StemEngine& engine,
                                                               const StemsRuntime& runtime,
                                                               const SeparateArgs& args,
                                                               SeparationContext& context) {
    auto source_path = normalize_source_path(args.source_path);
    if (!source_path) return std::unexpected(job_failed(source_path.error()));

    // The clock starts before registration, so time spent waiting for a cancelled job to stop
    // counts in elapsedMs.
    const auto started = std::chrono::steady_clock::now();
    MemoryWatch watch = start_memory_watch();
    auto outcome = run_command(engine, args, *source_path, context);
    const auto elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    // Stopped first: the thread's last sample covers the end of the job.
    stop_memory_watch(watch);
    const std::uint64_t peak = watch.peak_bytes->load();

    char seconds[32];
    // 12340 ms prints as "12.3". The megabytes below use integer division, so 1572864 bytes show
    // as 1 MB.
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(elapsed_ms) / 1000.0);
    log_line(LogLevel::info, kStemsTarget,
             std::string("Stem separation ") + (outcome ? "finished" : "failed") + ": " + seconds +
                 " s, peak resident " + std::to_string(peak / 1048576) + " MB, " +
                 runtime.to_text());
    if (!outcome) return std::unexpected(outcome.error());
    return result_json(*outcome, elapsed_ms, peak, runtime);
}

std::expected<void, std::string> stems_cancel(const StemEngine& engine, const std::string& job_id) {
    if (auto valid = validate_job_id(job_id); !valid) return valid;
    StemEngineShared& shared = *engine.shared;
    std::shared_ptr<ProcessSlot> process;
    {
        std::lock_guard jobs(shared.jobs_mutex);
        const auto entry = shared.jobs.find(job_id);
        // A cancel can arrive before its job has registered, so an unknown id is remembered for
        // register_job to find. The caller gets success either way.
        if (entry == shared.jobs.end()) {
            std::lock_guard cancelled(shared.cancelled_jobs_mutex);
            remember_cancelled_job(shared.cancelled_jobs, job_id);
            shared.jobs_left.notify_all();  // a job waiting to start may be this one
            return {};
        }
        entry->second.cancel->exchange(true);
        // This copy keeps the slot alive after the lock is released, even if the job takes its
        // entry out in the meantime. Stopping the process outside the lock leaves the table free
        // for other calls.
        process = entry->second.process;
    }
    stop_process_in_slot(*process);
    log_line(LogLevel::info, kEngineTarget, "Stem separation job '" + job_id + "' cancelled");
    return {};
}

std::expected<void, std::string> stems_clear_job(const StemEngine& engine,
                                                 const std::string& job_id) {
    if (auto valid = validate_job_id(job_id); !valid) return valid;
    // Held until the folder is removed, so no job can register under this id and start writing
    // there halfway through.
    std::lock_guard jobs(engine.shared->jobs_mutex);
    if (engine.shared->jobs.contains(job_id))
        return std::unexpected(std::string("Cannot clear a running job"));
    remove_without_following(engine.jobs_dir / job_id);
    return {};
}

}  // namespace stem_engine
