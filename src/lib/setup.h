#pragma once
#include <expected>
#include <string>

#include "host/app.h"

namespace tw::app {

// The set-up step on the ready event: tray icon and menu, the tray-icon toggle, the
// main window shown and focused with the microphone allowed for the program's own
// origins, then the stem engine and its start-up sweep. Always succeeds; an
// undecodable tray image is a fatal error.
std::expected<void, std::string> app_setup(host::App& app);

}  // namespace tw::app
