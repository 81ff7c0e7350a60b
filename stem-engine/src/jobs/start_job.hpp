#pragma once
// The job task of one separation: the install check, the job folder, the thread count,
// the run on a blocking thread, and at the end, under the job table's lock, the outcome
// ("cancelled" wins), the removal of a failed, cancelled or abandoned job's folder and of
// the job's table entry.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "decode/source_decoder.hpp"
#include "engine/stem_engine.hpp"
#include "jobs/manifest.hpp"
#include "sidecar/sidecar_watch.hpp"
#include "stem_models/catalogue_entries.hpp"
#include "tasks/task.hpp"

namespace stem_engine {

struct ModelChoice {
    const stem_models::CatalogueEntry* entry = nullptr;
    std::filesystem::path path;
};

// Which installed model a job runs (the named one, else the first present one), or why none.
using InstallCheck = std::function<std::expected<ModelChoice, std::string>(
    const StemEngine&, const stem_models::CatalogueEntry*)>;

// The model-files module's check over the built-in catalogue.
InstallCheck standard_install_check();

using JobOutcome = std::expected<JobManifest, std::string>;

struct JobRequest {
    std::string job_id;
    std::string source_path;
    std::string job_folder;
    const stem_models::CatalogueEntry* model = nullptr;
    std::optional<Selection> selection;
    std::optional<std::size_t> threads;  // 0 counts as none
    std::optional<std::string> sidecar_program;
    StemEngine engine;
    std::shared_ptr<ProcessSlot> child_slot;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<bool>> abandoned;
    InstallCheck install_check;
    SidecarLimits sidecar_limits;
};

// Processors, at most 4; 4 when the system does not say.
std::size_t hardware_threads(unsigned processors);

// The job's thread count: with a backend from its options for the format, otherwise the
// request capped at 8 or the hardware count. Always at least 1.
std::size_t settle_thread_count(const SeparationBackend* backend, stem_models::ModelFormat format,
                                std::optional<std::size_t> requested, unsigned processors);

// The job task's body; blocking waits on the two blocking tasks it starts.
JobOutcome start_separation_job(JobRequest request, Executor& executor);

// Starts the job task on the asynchronous worker pool.
TaskHandle<JobOutcome> spawn_separation_job(JobRequest request, Executor& executor);

}  // namespace stem_engine
