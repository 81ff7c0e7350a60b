#pragma once
// The two helper threads of a sidecar run: the standard-error reader that keeps the last
// 8 KiB as the job's failure text, and the stall watchdog that stops a silent sidecar.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "stem_engine/engine.hpp"
#include "stem_sidecar/sidecar_program.hpp"

namespace stem_sidecar {

using stem_engine::ProcessSlot;

inline constexpr std::size_t kSidecarReadBuffer = 8192;
inline constexpr std::size_t kSidecarLineLimit = 65536;
inline constexpr std::size_t kSidecarTailLimit = 8192;

struct SidecarWatch {
    std::atomic<bool> output_ended{false};
    std::mutex last_output_mutex;
    std::chrono::steady_clock::time_point last_output = std::chrono::steady_clock::now();
    std::atomic<bool> stopped_for_stall{false};

    void touch() {
        std::lock_guard lock(last_output_mutex);
        last_output = std::chrono::steady_clock::now();
    }
};

// Reads lines ending in "\n" through an 8 KiB buffer, each cut to its first 64 KiB;
// `on_line` gets every complete line and a last one without "\n". Interrupted reads are
// repeated; any other failure ends reading, dropping an incomplete line.
template <typename OnLine>
void read_lines(int fd, OnLine&& on_line);

// Appends a line to the tail and keeps at most its last 8 KiB, cut at a character start.
void append_to_tail(std::string& tail, std::string_view line);

// Thread body: the error tail of the stream; closes the descriptor.
std::string read_sidecar_output(int stderr_fd);

// Thread body: stops the sidecar in `process` once no output line came for the limit.
void watch_sidecar_stall(SidecarWatch& watch, ProcessSlot& process, const SidecarLimits& limits);

}  // namespace stem_sidecar

#include "read_lines.inl"
