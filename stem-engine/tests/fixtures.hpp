#pragma once
// Test support: a fresh temp folder per test, file reading, and audio fixtures made at
// test time with Debian's ffmpeg and sox.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stem_engine {

// An empty folder of this process's own under the build's test-temp folder.
std::filesystem::path test_temp_dir(const std::string& name);
std::string read_file(const std::filesystem::path& path);

// Runs ffmpeg (quietly, overwriting) with the given arguments; true on success.
bool run_ffmpeg(const std::string& arguments);
bool run_sox(const std::string& arguments);

// The 16-bit stereo samples of a prepared input.wav (after its 44-byte header).
std::vector<std::int16_t> read_prepared_samples(const std::filesystem::path& path);

// Makes `bytes` of memory resident (written page by page, read back) and holds it for
// `hold`, so a watch sampling the resident size meanwhile sees it; then frees it.
void touch_memory(std::size_t bytes,
                  std::chrono::milliseconds hold = std::chrono::milliseconds(350));

}  // namespace stem_engine
