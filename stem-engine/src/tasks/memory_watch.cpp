// The "stems-memory" thread: samples the resident size during a command until told to stop.
#include "tasks/memory_watch.hpp"

#include <pthread.h>

#include <system_error>

#include "platform/system_info.hpp"

namespace stem_engine {
namespace {

// The thread is the cell's only writer.
void record(std::atomic<std::uint64_t>& peak, std::uint64_t sample) {
    if (sample > peak.load()) peak.store(sample);
}

std::uint64_t sample(bool exact_mark) {
    return exact_mark ? peak_resident_bytes() : resident_bytes();
}

void memory_watch_loop(bool exact_mark, const std::atomic<bool>& stop,
                       std::atomic<std::uint64_t>& peak) {
    pthread_setname_np(pthread_self(), "stems-memory");
    while (!stop.load()) {
        record(peak, sample(exact_mark));
        std::this_thread::sleep_for(kMemoryWatchPeriod);
    }
    record(peak, sample(exact_mark));  // what the job reached after the last period
}

}  // namespace

MemoryWatch::~MemoryWatch() {
    stop_memory_watch(*this);
}

MemoryWatch start_memory_watch() {
    MemoryWatch watch;
    // Before the thread: the command's memory counts from here, not from the process start.
    watch.exact_mark = restart_peak_resident();
    try {
        watch.thread.emplace([exact = watch.exact_mark, stop = watch.stop,
                              peak = watch.peak_bytes] { memory_watch_loop(exact, *stop, *peak); });
    } catch (const std::system_error&) {
        watch.thread.reset();
    }
    return watch;
}

void stop_memory_watch(MemoryWatch& watch) {
    if (watch.stop) watch.stop->store(true);
    if (watch.thread) {
        if (watch.thread->joinable()) watch.thread->join();
        watch.thread.reset();
    }
}

}  // namespace stem_engine
