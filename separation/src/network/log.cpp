// The process-wide line sink of the engine and its default on stdout/stderr.
#include "separation/log.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace separation {
namespace {

// Filters log lines by a minimum level and passes them to one shared sink, or to stdout/stderr
// when none is set. Formatted messages go through log_line, which first offers errors to the
// calling thread's innermost error_capture, then applies the level, then delivers under the lock.
struct log_state {
    std::mutex lock;
    log_sink sink;
    std::atomic<int> minimum{static_cast<int>(log_level::info)};
};

log_state& state() {
    static log_state instance;
    return instance;
}

// Per thread, so a capture sees no errors logged by other threads.
thread_local error_capture* current_capture = nullptr;

void write_default(log_level level, std::string_view line) {
    std::FILE* stream = level >= log_level::warning ? stderr : stdout;
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void set_log_sink(log_sink sink, log_level minimum) {
    log_state& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    s.sink = std::move(sink);
    s.minimum.store(static_cast<int>(minimum));
}

void reset_log() {
    set_log_sink(nullptr, log_level::info);
}

bool log_enabled(log_level level) {
    // Read without the lock, so a line racing with set_log_sink may be judged by the old minimum
    // yet reach the new sink.
    return static_cast<int>(level) >= state().minimum.load(std::memory_order_relaxed);
}

void log_line(log_level level, std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    // Precedes the level check, so a capture gets its first non-empty error even when the minimum
    // drops the line.
    if (level == log_level::error && current_capture != nullptr &&
        current_capture->first_error_.empty()) {
        current_capture->first_error_ = line;
    }
    if (!log_enabled(level)) {
        return;
    }
    log_state& s = state();
    // Held while the sink runs: calls never overlap, and a sink must not log or replace itself, as
    // the mutex isn't recursive.
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.sink) {
        try {
            s.sink(level, line);
        } catch (...) {
            // A failing sink loses the line; the engine's work goes on.
        }
    } else {
        write_default(level, line);
    }
}

void log_format(log_level level, const char* format, ...) {
    if (!log_enabled(level) && !(level == log_level::error && current_capture != nullptr)) {
        return;
    }
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log_line(level, buffer);
}

// Captures nest as a stack, so destroy them in reverse order on the thread that made them.
error_capture::error_capture() : previous_(current_capture) {
    current_capture = this;
}

error_capture::~error_capture() {
    current_capture = previous_;
}

}  // namespace separation
