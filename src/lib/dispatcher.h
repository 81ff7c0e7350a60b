#pragma once
// The program's own commands, called by the page by name.

#include <string_view>
#include <vector>

#include "host/app.h"

namespace tw::app {

// Answers a known command (inline, or later from a task) and returns true; returns
// false for any other name, which the host refuses as not found.
bool dispatch_command(host::App& app, const host::CommandCall& call, const host::Reply& reply);

// Every name `dispatch_command` answers, the stems commands among them.
std::vector<std::string_view> command_names();

}  // namespace tw::app
