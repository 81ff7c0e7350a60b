#pragma once
// Peak resident memory of this process, for the ONNX benches.

#include <fstream>
#include <string>

namespace bench_onnx {

// VmHWM of /proc/self/status in KiB, -1 when it cannot be read.
inline long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace bench_onnx
