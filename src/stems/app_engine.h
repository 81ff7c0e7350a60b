#pragma once
// The stem engine inside the program: created on first use over the host's folders and
// event emission, with both separation backends, the engine's log lines in the host's
// log, the start-up sweep, and the exit-time stop of running sidecars.

#include <expected>
#include <string>

#include "host/app.h"
#include "host/service.h"
#include "stem_engine/engine.hpp"

namespace tw::app {

// A copy of the managed engine, created on first use (the first creation also starts the
// stale-file sweep on its own thread).
std::expected<stem_engine::StemEngine, std::string> ensure_stem_engine(host::App& app);

// The runtime description recorded when the engine was created.
stem_engine::StemsRuntime stems_runtime();

// The page that asked for the running jobs and the pack download is gone (its process ended,
// or a new page replaced it): each job and the download is cancelled as the page would, so it
// ends, cleans up (a download's partial file goes) and leaves the next page free to split or
// download again. Nothing of it runs on unseen: no page could show it or hear its end.
void stop_stem_jobs_of_ended_page(host::App& app);

// The "tw-stems" plugin: no commands of its own (the stems work goes through the program's
// "stems_" commands); it stops an ended page's stems work.
std::unique_ptr<host::HostService> make_stems_plugin();

// At exit: cancels every job and stops its sidecar, when the engine exists.
void stop_stem_jobs_at_exit(host::App& app);

}  // namespace tw::app
