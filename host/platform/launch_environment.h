#pragma once
// Checks made before the application and its web engine start: a reachable desktop
// display when the chosen Qt platform needs one, and the web view's sandbox, which
// Chromium refuses to run for root.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::host::platform {

inline constexpr const char* kNoDisplayMessage =
    "Tamblewick needs a desktop session: no X11 or Wayland display was found. For a headless "
    "check, run it under xvfb-run.";

inline constexpr const char* kRootSandboxMessage =
    "Tamblewick is running as root: the web view's sandbox cannot run for root, so it starts "
    "without it. Use a normal account for everyday work.";

// Reads one environment variable; empty when unset.
using EnvLookup = std::function<std::string(const std::string& name)>;
// Answers whether a local socket (a path, or "@name" for an abstract one) accepts a connection.
using SocketProbe = std::function<bool(const std::string& address)>;

// The Qt platform plugins the program may start with: from "-platform <name>" on the
// command line, else QT_QPA_PLATFORM (a ";"-separated list), else empty (Qt's own choice).
std::vector<std::string> requested_platforms(const std::vector<std::string>& args,
                                             const EnvLookup& env);

// True when a display the requested platform can use answers: DISPLAY for xcb, the
// Wayland socket for wayland; platforms that draw without a display (offscreen,
// minimal, vnc, linuxfb, eglfs...) need none.
bool display_reachable(const std::vector<std::string>& platforms, const EnvLookup& env,
                       const SocketProbe& probe);

// The process's environment and a real connection attempt.
EnvLookup process_env();
bool local_socket_accepts(const std::string& address);

// Run before QApplication: prints kNoDisplayMessage and answers false when no display is
// reachable; for root, prints kRootSandboxMessage and turns the web view's sandbox off.
bool prepare_launch(int argc, char** argv);

}  // namespace tw::host::platform
