#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/app.h"

namespace tw::app {

inline constexpr std::string_view kNewInstanceEvent = "newInstance";

// A later launch of the program: its command line and working directory go to the
// UI as "newInstance" {args, cwd}.
void on_second_instance(host::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace tw::app
