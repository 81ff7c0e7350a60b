#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/system_info.hpp"

namespace stem_engine {

unsigned logical_processor_count() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

std::uint64_t total_physical_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (!line.starts_with("MemTotal:")) continue;
        std::istringstream fields(line.substr(9));
        std::uint64_t kib = 0;
        std::string unit;
        if (fields >> kib >> unit && unit == "kB") return kib * 1024;
        return 0;
    }
    return 0;
}

namespace {

// A "<Name>:   <n> kB" line of /proc/self/status, in bytes; 0 when it is not there.
std::uint64_t status_kib_field(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        std::istringstream fields(line.substr(name.size() + 1));
        std::uint64_t kib = 0;
        std::string unit;
        if (fields >> kib >> unit && unit == "kB") return kib * 1024;
        return 0;
    }
    return 0;
}

}  // namespace

std::uint64_t resident_bytes() {
    return status_kib_field("VmRSS");
}

bool restart_peak_resident() {
    // "5" resets the process's resident high-water mark to its current resident size, and
    // touches nothing else (Linux 4.0 and later).
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
    clear_refs.flush();
    return static_cast<bool>(clear_refs);
}

std::uint64_t peak_resident_bytes() {
    return status_kib_field("VmHWM");
}

}  // namespace stem_engine
