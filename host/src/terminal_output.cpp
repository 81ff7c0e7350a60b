/*
 * Decides what Qt and its web engine may write to the terminal. The installed handler passes each
 * Qt message through route_qt_message, which chooses separately whether it is logged and whether
 * it is printed to stderr. One debug switch, read from the environment, opens the terminal to
 * everything and leaves the engine's flags alone. Installation has to come before the web engine
 * starts, because the engine reads its flags variable at start-up.
 */
#include "host/terminal_output.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ascii_text/ascii_text.hpp"

namespace tw::host {
namespace {

using ascii_text::lower;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A null or empty category counts as "default", which is written without a prefix.
    const std::string_view category =
        context.category && *context.category ? context.category : "default";
    const TerminalRoute route = route_qt_message(type, category, terminal_debug());
    const std::string text = message.toStdString();
    if (route.log)
        log(*route.log, "qt", category == "default" ? text : std::string(category) + ": " + text);
    if (!route.print) return;
    if (category == "default")
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(category.size()), category.data(),
                     text.c_str());
    std::fflush(stderr);
}

}  // namespace

bool terminal_debug_requested(const char* value) {
    if (!value) return false;
    const std::string v = lower(value);
    return v == "1" || v == "true" || v == "yes";
}

bool terminal_debug() {
    // Evaluated on the first call only, so later changes to the variable have no effect.
    static const bool on = terminal_debug_requested(std::getenv(kTerminalDebugVariable));
    return on;
}

// A "qt" warning is logged and printed; an info message is not logged, and is printed only with
// debug on. Messages of category "js" never reach the log.
TerminalRoute route_qt_message(QtMsgType type, std::string_view category, bool debug) {
    TerminalRoute route;
    // The page keeps its own log: what it prints to its console is for debugging only.
    const bool page_console = category == "js";
    if (!page_console && (type == QtWarningMsg))
        route.log = LogLevel::Warn;
    else if (!page_console && (type == QtCriticalMsg || type == QtFatalMsg))
        route.log = LogLevel::Error;
    route.print = debug || (!page_console && route.log.has_value());
    return route;
}

std::string engine_flags(std::string_view existing, bool debug) {
    std::string flags(existing);
    // A log level already among the flags wins over ours.
    if (debug || flags.find("--log-level") != std::string::npos) return flags;
    if (!flags.empty()) flags += ' ';
    return flags + "--log-level=3";
}

void install_terminal_filter() {
    qInstallMessageHandler(filter);
    const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string flags = engine_flags(existing ? existing : "", terminal_debug());
    // Overwriting loses nothing, as the new text begins with the old flags.
    if (!flags.empty()) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

}  // namespace tw::host
