#pragma once
// The per-job "stems-memory" thread of a separation: every 100 ms until stopped, and once
// more as it stops, it records the process's resident size into its peak cell, so the cell
// holds the most the process had resident during the command, the program itself included
// but not what earlier jobs reached. Where the system lets the process restart its resident
// high-water mark, the watch restarts it as it starts and reads the mark, which misses no
// spike between two samples; elsewhere it samples what is resident at each wake.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace stem_engine {

struct MemoryWatch {
    bool exact_mark = false;  // the high-water mark was restarted for this watch
    std::shared_ptr<std::atomic<std::uint64_t>> peak_bytes =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::thread> thread;

    MemoryWatch() = default;
    MemoryWatch(MemoryWatch&&) = default;
    MemoryWatch& operator=(MemoryWatch&&) = delete;
    ~MemoryWatch();
};

inline constexpr std::chrono::milliseconds kMemoryWatchPeriod{100};

// Starts the thread; when it cannot be started the watch runs without one and its peak
// stays 0.
MemoryWatch start_memory_watch();
// Sets the stop flag and joins the thread when it is still there (its last sample is then
// in the cell); a second call only sets the flag.
void stop_memory_watch(MemoryWatch& watch);

}  // namespace stem_engine
