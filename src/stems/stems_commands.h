#pragma once
// The stems commands of the program: their names, argument decoding and where each runs
// (a task on the host's worker pool, or inline on the main thread).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app_engine.h"
#include "host/app.h"
#include "stem_engine/job_error.hpp"

namespace tw::app {

bool is_stems_command(std::string_view name);
std::vector<std::string_view> stems_command_names();
void dispatch_stems_command(host::App& app, const host::CommandCall& call,
                            const host::Reply& reply);

// The refusal stems_separate answers for a job's error: its kind named for the page.
host::CommandError separation_failure(stem_engine::JobError error);

}  // namespace tw::app
