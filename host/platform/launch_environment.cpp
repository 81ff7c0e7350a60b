// Display and sandbox checks made before the application starts (Linux).
#include "launch_environment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tw::host::platform {
namespace {

// Empty pieces are dropped, so "xcb;;wayland" gives two names and an empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find(separator, from), text.size());
        if (to > from) out.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

// The plugin name without its options ("xcb:foo=1" -> "xcb").
std::string plugin_name(const std::string& platform) {
    return platform.substr(0, platform.find(':'));
}

bool needs_x11(const std::string& name) {
    return name == "xcb";
}
// Matched by prefix because the Wayland plugins come in variants such as "wayland-egl".
bool needs_wayland(const std::string& name) {
    return name.starts_with("wayland");
}

// ":0", ":0.0", "unix:1" and "/path/to/socket:0" name local servers; "host:0" a remote
// one, which is left for Qt to reach.
bool x11_reachable(const std::string& display, const SocketProbe& probe) {
    if (display.empty()) return false;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix" && !host.starts_with('/')) return true;
    // The text before the last colon is itself the socket's path.
    if (host.starts_with('/')) return probe(display.substr(0, colon));
    std::string number = display.substr(colon + 1);
    // The screen number is cut off, as it is no part of the socket's name: ":0.0" leads to
    // /tmp/.X11-unix/X0.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // A server may listen on the abstract name, the file or both, so either answer is enough.
    return probe("@" + path) || probe(path);
}

bool wayland_reachable(const EnvLookup& env, const SocketProbe& probe) {
    const std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    if (name.starts_with('/')) return probe(name);
    // A relative name such as "wayland-0" is looked up in the runtime folder, so without that
    // folder there is nothing to probe.
    const std::string runtime = env("XDG_RUNTIME_DIR");
    return !runtime.empty() && probe(runtime + "/" + name);
}

}  // namespace

std::vector<std::string> requested_platforms(const std::vector<std::string>& args,
                                             const EnvLookup& env) {
    // Starts at 1 to pass over the program's own name. The first option with a value wins over the
    // environment; a trailing "-platform" without one is passed over.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if ((args[i] == "-platform" || args[i] == "--platform") && i + 1 < args.size())
            return split(args[i + 1], ';');
        for (const char* prefix : {"-platform=", "--platform="})
            if (args[i].starts_with(prefix)) return split(args[i].substr(strlen(prefix)), ';');
    }
    return split(env("QT_QPA_PLATFORM"), ';');
}

bool display_reachable(const std::vector<std::string>& platforms, const EnvLookup& env,
                       const SocketProbe& probe) {
    const bool x11 = x11_reachable(env("DISPLAY"), probe);
    const bool wayland = wayland_reachable(env, probe);
    if (platforms.empty()) return x11 || wayland;
    // Qt tries the listed plugins in order; one that can start is enough.
    for (const std::string& platform : platforms) {
        const std::string name = plugin_name(platform);
        // A name that is neither X11 nor Wayland counts as needing no display. With "wayland;xcb"
        // and only X11 answering, the first name fails and the second gives true.
        if (needs_x11(name) ? x11 : needs_wayland(name) ? wayland : true) return true;
    }
    return false;
}

EnvLookup process_env() {
    return [](const std::string& name) {
        // getenv answers null for an unset variable, which must not reach the string's
        // constructor.
        const char* value = std::getenv(name.c_str());
        return std::string(value ? value : "");
    };
}

bool local_socket_accepts(const std::string& address) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const bool abstract = address.starts_with('@');
    // Refuses a length equal to the array too, which leaves room for the terminating zero of a
    // path.
    if (address.size() >= sizeof(where.sun_path)) return false;
    std::memcpy(where.sun_path, address.data(), address.size());
    // On Linux a leading zero byte marks an abstract name; "@" is only its written form.
    if (abstract) where.sun_path[0] = '\0';
    // An abstract name is compared by its exact length, so a counted trailing zero would name
    // another socket. A path counts its terminator: "/a" adds 3 bytes, "@a" adds 2.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                    address.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting proves that a server is listening; a socket file left behind by a dead one
    // refuses.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0;
    ::close(fd);
    return connected;
}

bool prepare_launch(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const EnvLookup env = process_env();
    if (!display_reachable(requested_platforms(args, env), env, local_socket_accepts)) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return false;
    }
    // Judged by the effective user, so a start through sudo counts as root. The variable has to be
    // in the environment before the web engine starts and reads it.
    if (::geteuid() == 0) {
        std::fprintf(stderr, "%s\n", kRootSandboxMessage);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    return true;
}

}  // namespace tw::host::platform
