#include "tasks/memory_watch.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

namespace stem_engine {

MemoryWatch::~MemoryWatch() {
    stop_memory_watch(*this);
}

MemoryWatch start_memory_watch() {
    MemoryWatch watch;
    try {
        watch.thread.emplace([stop = watch.stop] {
            pthread_setname_np(pthread_self(), "stems-memory");
            while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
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
