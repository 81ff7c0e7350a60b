#pragma once
// The per-job "stems-memory" thread of a separation: it wakes every 100 ms until stopped.
// Nothing is recorded into its peak cell in this system, so the peak stays 0.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace stem_engine {

struct MemoryWatch {
    std::shared_ptr<std::atomic<std::uint64_t>> peak_bytes =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::thread> thread;

    MemoryWatch() = default;
    MemoryWatch(MemoryWatch&&) = default;
    MemoryWatch& operator=(MemoryWatch&&) = delete;
    ~MemoryWatch();
};

// Starts the thread; when it cannot be started the watch runs without one (peak 0).
MemoryWatch start_memory_watch();
// Sets the stop flag and joins the thread when it is still there; a second call only
// sets the flag.
void stop_memory_watch(MemoryWatch& watch);

}  // namespace stem_engine
