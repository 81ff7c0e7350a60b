// The terminal filter: which Qt messages are printed and which go to the session log.

#include "host/terminal_output.h"

#include <gtest/gtest.h>

using namespace tw::host;

TEST(TerminalOutput, KeepsToWarningsAndErrorsAndLeavesThePageConsoleOut) {
    const struct {
        QtMsgType type;
        const char* category;
        bool printed;
        std::optional<LogLevel> logged;
    } cases[] = {
        // The web engine's start-up dump and other chatter.
        {QtInfoMsg, "qt.webenginecontext", false, std::nullopt},
        {QtDebugMsg, "default", false, std::nullopt},
        {QtInfoMsg, "default", false, std::nullopt},
        // The page's console, whatever its level: the page keeps its own log.
        {QtInfoMsg, "js", false, std::nullopt},
        {QtWarningMsg, "js", false, std::nullopt},
        {QtCriticalMsg, "js", false, std::nullopt},
        // What Qt warns about stays in view and in the session log.
        {QtWarningMsg, "default", true, LogLevel::Warn},
        {QtWarningMsg, "qt.qpa.xcb", true, LogLevel::Warn},
        {QtCriticalMsg, "default", true, LogLevel::Error},
        {QtFatalMsg, "default", true, LogLevel::Error},
    };
    for (const auto& c : cases) {
        const TerminalRoute route = route_qt_message(c.type, c.category, false);
        EXPECT_EQ(route.print, c.printed) << c.category << " " << c.type;
        EXPECT_EQ(route.log, c.logged) << c.category << " " << c.type;
        // With the debug setting everything is printed; the log keeps the same rule.
        const TerminalRoute debug = route_qt_message(c.type, c.category, true);
        EXPECT_TRUE(debug.print) << c.category << " " << c.type;
        EXPECT_EQ(debug.log, c.logged) << c.category << " " << c.type;
    }
}

TEST(TerminalOutput, TheDebugSettingTakesOneOfItsWords) {
    for (const char* on : {"1", "true", "TRUE", "yes", "Yes"})
        EXPECT_TRUE(terminal_debug_requested(on)) << on;
    for (const char* off : {"", "0", "false", "no", "debug", " 1"})
        EXPECT_FALSE(terminal_debug_requested(off)) << off;
    EXPECT_FALSE(terminal_debug_requested(nullptr));
}

TEST(TerminalOutput, TheWebEnginesOwnLogIsKeptToFatalErrorsUnlessDebugging) {
    struct Case {
        const char* existing;
        bool debug;
        const char* flags;
    };
    const Case cases[] = {
        {"", false, "--log-level=3"},
        {"--disable-gpu", false, "--disable-gpu --log-level=3"},
        {"--disable-gpu", true, "--disable-gpu"},
        {"", true, ""},
        // a level chosen by whoever started the program stands
        {"--log-level=0 --disable-gpu", false, "--log-level=0 --disable-gpu"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine_flags(c.existing, c.debug), c.flags) << c.existing << " " << c.debug;
}
