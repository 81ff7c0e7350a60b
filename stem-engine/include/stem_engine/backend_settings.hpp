#pragma once
// The settings the two separation backends are built with, derived from the processor
// count and the total memory, and the runtime description logged with every separation.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace stem_engine {

// The most input a backend separates: 15 minutes at 44.1 kHz, the separation engine's own
// bound and the ONNX backend's input reader's.
inline constexpr std::uint64_t kSeparableFrames = 39'690'000;

struct BackendOptions {
    std::optional<double> segment_seconds;
    std::size_t threads = 1;      // used when a job asks for none
    std::size_t max_threads = 1;  // the most a job may use
    // The most prepared frames it takes; absent: whatever input.wav can hold.
    std::optional<std::uint64_t> max_frames;

    bool operator==(const BackendOptions&) const = default;
};

// min(cpus / 2 (1 when 0), memory shares of 2.8 GB after 1.4 GB), raised to 1, capped at 4.
std::size_t in_process_thread_budget(unsigned cpus, std::uint64_t total_memory);
// Half the processors, at least 1, at most 8.
std::size_t onnx_thread_count(unsigned cpus);

struct StemsRuntime {
    std::string engine = "desktop";
    std::optional<std::uint64_t> onnx_threads;
    std::optional<std::uint64_t> total_memory_bytes;

    nlohmann::ordered_json to_json() const;  // {"engine", "onnxThreads", "totalMemoryBytes"}
    // StemsRuntime { engine: "desktop", onnx_threads: Some(4), total_memory_bytes: None }
    std::string to_text() const;
    bool operator==(const StemsRuntime&) const = default;
};

struct BackendSettings {
    BackendOptions in_process;  // {12.0, t, t}
    BackendOptions onnx;        // {absent, n, 8}
    StemsRuntime runtime;
};

BackendSettings backend_settings_for(unsigned cpus, std::uint64_t total_memory);

}  // namespace stem_engine
