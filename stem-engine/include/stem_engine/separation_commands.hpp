#pragma once
// The three separation commands over the engine, with their arguments already decoded:
// stems_separate (runs the whole job on its calling thread), stems_cancel
// and stems_clear_job (short, for the main thread).

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "stem_engine/engine.hpp"
#include "stem_engine/install_check.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_engine/tasks.hpp"

namespace stem_engine {

struct SeparateArgs {
    std::string source_path;
    std::string job_id;
    std::optional<std::uint64_t> threads;
    std::optional<std::string> model;
    std::optional<double> start_seconds;
    std::optional<double> end_seconds;
    // Where the source's bytes are read from, when not `source_path` itself (a name the program
    // keeps for the file it checked); `source_path` is what the job is known by.
    std::string read_path;
};

struct SeparationContext {
    InstallCheck install_check = standard_install_check();
};

// The SeparationResult {source_name, model, duration_seconds, stems, measurement}, or the
// job's refusal: its text and kind (too_long for audio longer than can be split at once).
std::expected<nlohmann::ordered_json, JobError> stems_separate(const StemEngine& engine,
                                                               const StemsRuntime& runtime,
                                                               const SeparateArgs& args,
                                                               SeparationContext& context);

std::expected<void, std::string> stems_cancel(const StemEngine& engine, const std::string& job_id);

std::expected<void, std::string> stems_clear_job(const StemEngine& engine,
                                                 const std::string& job_id);

// Keeps the id of a job cancelled before it started: at most 16, oldest dropped, no twins.
void remember_cancelled_job(std::deque<std::string>& list, const std::string& job_id);
// Removes the id when listed; true when it was.
bool take_cancelled_job(std::deque<std::string>& list, const std::string& job_id);

}  // namespace stem_engine
