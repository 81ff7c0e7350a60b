// Which launches find a display, and the platform chosen on the command line or in the
// environment.
#include "launch_environment.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

namespace {

using tw::host::platform::display_reachable;
using tw::host::platform::local_socket_accepts;
using tw::host::platform::requested_platforms;

struct Launch {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::set<std::string> listening;  // sockets that accept a connection
    bool reachable;
};

TEST(LaunchEnvironment, FindsADisplayOnlyWhereThePlatformNeedsOne) {
    const std::string x0 = "@/tmp/.X11-unix/X0";
    const std::string wl = "/run/user/1000/wayland-0";
    const std::vector<Launch> rows = {
        {"nothing set", {}, {}, {}, false},
        {"X11 display that answers", {{"DISPLAY", ":0"}}, {}, {x0}, true},
        {"X11 screen number", {{"DISPLAY", ":0.1"}}, {}, {x0}, true},
        {"X11 socket file only", {{"DISPLAY", "unix:0"}}, {}, {"/tmp/.X11-unix/X0"}, true},
        {"X11 display nobody serves", {{"DISPLAY", ":7"}}, {}, {x0}, false},
        {"malformed DISPLAY", {{"DISPLAY", "nonsense"}}, {}, {x0}, false},
        {"remote X11 display is left to Qt", {{"DISPLAY", "otherhost:10.0"}}, {}, {}, true},
        {"Wayland socket in the runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {},
         {wl},
         true},
        {"Wayland socket by path", {{"WAYLAND_DISPLAY", wl}}, {}, {wl}, true},
        {"Wayland name without a runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         {wl},
         false},
        {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {}, true},
        {"minimal with options needs no display",
         {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}},
         {},
         {},
         true},
        {"xcb asked for, only Wayland there",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", wl}},
         {},
         {wl},
         false},
        {"wayland asked for, only X11 there",
         {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
         {},
         {x0},
         false},
        {"a list falls back to xcb",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}},
         {},
         {x0},
         true},
        {"the command line wins over the environment",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"tamblewick", "-platform", "offscreen"},
         {},
         true},
        {"--platform=xcb on the command line",
         {{"QT_QPA_PLATFORM", "offscreen"}},
         {"tamblewick", "--platform=xcb"},
         {},
         false},
    };
    for (const Launch& row : rows) {
        const auto env = [&](const std::string& name) {
            const auto found = row.env.find(name);
            return found == row.env.end() ? std::string() : found->second;
        };
        const auto probe = [&](const std::string& address) {
            return row.listening.contains(address);
        };
        EXPECT_EQ(display_reachable(requested_platforms(row.args, env), env, probe), row.reachable)
            << row.name;
    }
}

TEST(LaunchEnvironment, ProbesARealSocketAndANameNobodyServes) {
    const std::string path = ::testing::TempDir() + "launch-probe.sock";
    ::unlink(path.c_str());
    EXPECT_FALSE(local_socket_accepts(path));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof(where.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_TRUE(local_socket_accepts(path));
    EXPECT_FALSE(local_socket_accepts("@tamblewick-no-such-abstract-socket"));
    EXPECT_FALSE(local_socket_accepts(std::string(200, 'x')));
    ::close(fd);
    ::unlink(path.c_str());
}

}  // namespace
