/*
 * Creates the engine on first use, hands out copies of it and stops its running jobs on exit. The
 * registry's mutex guards only the stored engine and runtime; the host calls and the backend
 * factory run outside it. Copies of an engine share one StemEngineShared, so a stop through one
 * copy reaches the jobs of all.
 */
#include "platform/system_info.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/log.hpp"

namespace stem_engine {

// Moving the process out empties the slot, so a second call returns false instead of stopping it
// twice.
bool stop_process_in_slot(ProcessSlot& slot) {
    std::lock_guard lock(slot.mutex);
    if (!slot.process) return false;
    std::unique_ptr<JobProcess> process = std::move(slot.process);
    process->stop();
    return true;
}

void kill_running_sidecars(const StemEngine& engine) {
    if (!engine.shared) return;
    std::lock_guard table_lock(engine.shared->jobs_mutex);
    auto jobs = std::move(engine.shared->jobs);
    // A moved-from map has unspecified contents; clearing it makes sure the table is empty before
    // the waiters are notified.
    engine.shared->jobs.clear();
    engine.shared->jobs_left.notify_all();
    for (auto& [job_id, job] : jobs) {
        // The flag goes up before the process is stopped, so a job that sees its process end can
        // already see that it was cancelled.
        job.cancel->store(true);
        if (stop_process_in_slot(*job.process))
            log_line(LogLevel::info, kEngineTarget,
                     "Killed stem separation sidecar for job '" + job_id + "' on exit");
    }
}

BackendFactory dispatch_without_backends() {
    return [](const BackendSettings&) {
        return std::make_shared<const EngineDispatch>(nullptr, nullptr);
    };
}

std::expected<StemEngine, std::string> StemEngineRegistry::ensure_stem_engine(
    const EngineHost& host) {
    // A failure further down stores nothing, so the next call starts again from the beginning.
    if (auto existing = get_stem_engine_state()) return *existing;

    auto data_dir = host.app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    auto cache_dir = host.app_cache_dir();
    if (!cache_dir) return std::unexpected(cache_dir.error());
    EngineEvents events = host.event_sink();

    // An unset std::function tests false, and the platform's own figure is used.
    const unsigned cpus = processor_count ? processor_count() : logical_processor_count();
    const std::uint64_t memory = total_memory ? total_memory() : total_physical_memory();
    BackendSettings settings = backend_settings_for(cpus, memory);
    std::shared_ptr<const SeparationBackend> backend = factory_(settings);
    log_line(LogLevel::info, kStemsTarget, "Stem engine: " + settings.runtime.to_text());

    StemEngine engine{*data_dir / "models",
                      *cache_dir / "stems",
                      *cache_dir / "stems-inputs",
                      std::make_shared<const NoDesktopSidecar>(),
                      std::move(backend),
                      std::move(events),
                      std::make_shared<StemEngineShared>()};
    std::lock_guard lock(mutex_);
    // Another caller may have finished first: its engine stays, this one is dropped.
    if (!runtime_) runtime_ = settings.runtime;
    if (!engine_) engine_ = std::move(engine);
    return *engine_;
}

std::optional<StemEngine> StemEngineRegistry::get_stem_engine_state() const {
    std::lock_guard lock(mutex_);
    return engine_;
}

std::optional<StemsRuntime> StemEngineRegistry::runtime() const {
    std::lock_guard lock(mutex_);
    return runtime_;
}

}  // namespace stem_engine
