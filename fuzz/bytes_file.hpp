#pragma once
// The parsers under test read files by path: each input is written to one scratch file
// per process, which the fuzzer overwrites on every run.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tw::fuzz {

inline const std::string& write_input(const std::uint8_t* data, std::size_t size,
                                      const char* suffix) {
    static const std::string path =
        "/tmp/tw-fuzz-" + std::to_string(::getpid()) + "-input" + suffix;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace tw::fuzz
