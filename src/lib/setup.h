#pragma once
#include <expected>
#include <string>

#include "host/app.h"

namespace tw::app {

// The set-up step on the ready event: shows and focuses the main window.
std::expected<void, std::string> app_setup(host::App& app);

}  // namespace tw::app
