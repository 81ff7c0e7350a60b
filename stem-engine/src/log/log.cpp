/*
 * Passes log lines to one process-wide sink that can be swapped while other threads are logging.
 */
#include "stem_engine/log.hpp"

#include <memory>
#include <mutex>

namespace stem_engine {
namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const LogSink>& sink_slot() {
    static std::shared_ptr<const LogSink> sink;
    return sink;
}

}  // namespace

void set_log_sink(LogSink sink) {
    // An empty function is stored as null, which turns logging off.
    auto shared = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sink_mutex());
    sink_slot() = std::move(shared);
}

void log_line(LogLevel level, std::string_view target, std::string_view message) {
    std::shared_ptr<const LogSink> sink;
    {
        // Only the pointer is copied under the lock. The sink then runs unlocked, so it may log or
        // replace itself without deadlock.
        std::lock_guard lock(sink_mutex());
        sink = sink_slot();
    }
    if (sink) (*sink)(level, target, message);
}

}  // namespace stem_engine
