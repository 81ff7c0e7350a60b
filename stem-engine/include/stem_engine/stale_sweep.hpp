#pragma once
// The start-up sweep: removes what earlier runs left directly inside the jobs and inputs
// folders, everything last written before the sweep began, except the newest job that
// finished (its manifest.json written), whose stems stay until the page clears the job.
// It also removes a pack import's staged copy that a killed run left, looked at under the
// pack claim so that a running import keeps its copy.
// Symbolic links are removed as links; nothing outside the two folders is ever followed
// into or deleted.

#include <chrono>
#include <filesystem>

#include "stem_engine/engine.hpp"

namespace stem_engine {

// Thread body: one pass over the jobs folder, then the inputs folder. `began` is when the
// sweep was asked for: what was written since belongs to this run, however late the thread
// gets to it.
void sweep_stale_stem_files(StemEngine engine, std::chrono::system_clock::time_point began =
                                                   std::chrono::system_clock::now());

// Removes an entry without following links: a link (to a folder or not) goes as a link,
// a real folder with everything inside it. The system's error text on failure.
std::expected<void, std::string> remove_without_following(const std::filesystem::path& path);

}  // namespace stem_engine
