#pragma once
// One separation job on its blocking thread: preparing (decode, select, resample, write
// input.wav), separating (the engine's backend, or a sidecar program when it has none),
// writing (check every stem file, write manifest.json).

#include <atomic>
#include <expected>
#include <optional>
#include <string>

#include "decode/source_decoder.hpp"
#include "jobs/manifest.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

struct JobRun {
    StemEngine engine;
    const stem_models::CatalogueEntry* entry = nullptr;
    std::string source_path;
    std::string model_path;
    std::optional<std::string> sidecar_program;
    std::string job_folder;
    std::string job_id;
    std::size_t threads = 1;
    std::optional<Selection> selection;
    std::shared_ptr<ProcessSlot> child_slot;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::string read_path;  // empty: the source is read at source_path
};

// A stem file of this size or less counts as no output.
inline constexpr std::uintmax_t kMinimumStemBytes = 1024;

std::expected<JobManifest, JobError> run_separation_job(const JobRun& run);

}  // namespace stem_engine
