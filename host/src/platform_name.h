#pragma once
// The operating system's name as the page knows it ("windows", "macos", "linux"):
// answered by the OS information service and announced to the page before its
// scripts run, so platform checks never wait for a round trip.

namespace tw::host {

constexpr const char* platform_name() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

}  // namespace tw::host
