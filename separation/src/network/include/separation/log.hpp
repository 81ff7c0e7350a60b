// The engine's diagnostic lines: one sink for the whole process, whole lines
// only, never two at once, so lines of concurrent workers cannot interleave.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace separation {

enum class log_level { debug = 0, info = 1, warning = 2, error = 3 };

// Receives one complete line (no line end). Calls are serialised by the engine.
using log_sink = std::function<void(log_level level, std::string_view line)>;

// Replaces the sink; an empty sink restores the default, which writes warnings
// and errors to standard error and the rest to standard output, one write per
// line. Lines below `minimum` are dropped before they are formatted into text
// where the caller checks log_enabled first.
void set_log_sink(log_sink sink, log_level minimum);

// The default: no sink of the caller's, informational lines and above.
void reset_log();

bool log_enabled(log_level level);

// Sends one line; a line end at its end is dropped, inner ones stay.
void log_line(log_level level, std::string_view line);

// printf-style log_line; the text is cut to 1023 bytes.
void log_format(log_level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While alive, keeps the first error line logged on this thread, so a caller
// can say why something failed without reading the log.
class error_capture {
public:
    error_capture();
    ~error_capture();
    error_capture(const error_capture&) = delete;
    error_capture& operator=(const error_capture&) = delete;

    const std::string& first_error() const { return first_error_; }

private:
    friend void log_line(log_level, std::string_view);
    error_capture* previous_;
    std::string first_error_;
};

}  // namespace separation
