#pragma once
// One separation job, all on the calling thread: the install check, the job folder, the
// thread count, the run, and at the end, under the job table's lock, the outcome
// (a cancel wins), the removal of a failed or cancelled job's folder and of the job's
// table entry. The check and the run each keep a task's edge (number and failure text).

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "decode/source_decoder.hpp"
#include "jobs/manifest.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/install_check.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_engine/tasks.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

using JobOutcome = std::expected<JobManifest, JobError>;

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
    InstallCheck install_check;
    std::string read_path;  // empty: the source is read at source_path
};

// Processors, at most 4; 4 when the system does not say.
std::size_t hardware_threads(unsigned processors);

// The job's thread count: with a backend from its options for the format, otherwise the
// request capped at 8 or the hardware count. Always at least 1.
std::size_t settle_thread_count(const SeparationBackend* backend, stem_models::ModelFormat format,
                                std::optional<std::size_t> requested, unsigned processors);

// Runs the job as a task on the calling thread: the job's outcome, or the failure of an
// exception that escaped it outside the check and the run.
TaskHandle<JobOutcome>::Outcome run_separation_job_task(const JobRequest& request);

}  // namespace stem_engine
