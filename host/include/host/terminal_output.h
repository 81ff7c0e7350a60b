#pragma once
// What reaches the terminal. The program's own lines (its start-up notices, panics) are
// written to the error output directly; Qt's messages pass through one filter: warnings
// and errors are printed and go to the session log, while Qt's informational output (the
// web engine's start-up dump) and the page's console are left out, unless the debug
// setting is on (the environment variable TAMBLEWICK_DEBUG set to 1, true or yes), which
// prints everything as Qt would.

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>

#include "host/logging.h"

namespace tw::host {

inline constexpr const char* kTerminalDebugVariable = "TAMBLEWICK_DEBUG";

// True for the values that switch the debug output on ("1", "true", "yes", any case).
bool terminal_debug_requested(const char* value);
// The debug setting of this process, read once.
bool terminal_debug();

struct TerminalRoute {
    bool print = false;
    std::optional<LogLevel> log;  // the session log level, when the message goes there
};

// Where one Qt message goes: `category` as Qt names it ("default" for uncategorised
// messages, "js" for the page's console).
TerminalRoute route_qt_message(QtMsgType type, std::string_view category, bool debug);

// The web engine's own switches with its logging kept to fatal errors unless `debug`: the
// engine writes its log lines (a missing session bus, say) straight to the error output, past
// Qt's handler. A level the caller already chose is kept.
std::string engine_flags(std::string_view existing, bool debug);

// Installs the filter as Qt's message handler and quiets the web engine's own log (through
// QTWEBENGINE_CHROMIUM_FLAGS); call before the application object exists.
void install_terminal_filter();

}  // namespace tw::host
