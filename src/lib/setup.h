#pragma once
#include <expected>
#include <string>
#include <vector>

#include "host/app.h"

namespace tw::app {

// The set-up step on the ready event: tray icon and menu, the tray-icon toggle, the
// main window shown and focused with the microphone allowed for the program's own
// origins, then the stem engine and its start-up sweep. Always succeeds; an
// undecodable tray image is a fatal error.
std::expected<void, std::string> app_setup(host::App& app);

// The origins the page's permissions (microphone, clipboard) are granted for: the origin the
// pages are served from, and in a development build the development server's.
std::vector<std::string> own_origins(const config::AppConfig& config);

}  // namespace tw::app
