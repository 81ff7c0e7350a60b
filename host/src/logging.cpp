/*
 * Writes log records as single lines to a file that is moved aside under a dated name once the
 * next line would take it past its size limit. The free log function passes a record to the
 * installed FileLogger, which formats it, makes room if needed and appends it. One mutex guards
 * which logger is installed and another, inside the logger, guards its file. Until a logger is
 * installed, records are dropped.
 */
#include "host/logging.h"

#include <cstdio>
#include <ctime>
#include <fstream>

namespace tw::host {
namespace fs = std::filesystem;

// tm counts years from 1900 and months from 0, hence the two additions. localtime_r fills our own
// tm, so threads logging together do not share a buffer.
LocalTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {
std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Trace:
            return "TRACE";
    }
    return "INFO";
}
}  // namespace

// Gives, for example, "[2031-05-03][09:07:02][host][INFO] text" and a line break.
std::string format_log_line(const LocalTime& t, std::string_view target, LogLevel level,
                            std::string_view message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = stamp;
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    // One record is one line: a line break or other control character in a message
    // (the page's messages above all) is written escaped, so no message can forge a
    // line that looks like the host's own.
    for (const char c : message) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters below 0x20. As unsigned they are 0x80 or more and are written unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            line += escaped;
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

std::string rotated_log_name(const LocalTime& t) {
    char name[48];
    std::snprintf(name, sizeof name, "session_%04d-%02d-%02d_%02d-%02d-%02d.log", t.year, t.month,
                  t.day, t.hour, t.minute, t.second);
    return name;
}

FileLogger::FileLogger(fs::path folder, std::uintmax_t max_bytes, std::function<LocalTime()> clock)
    : folder_(std::move(folder)), max_bytes_(max_bytes), clock_(std::move(clock)) {}

// Call with mutex_ held. With a limit of 100, a file of 90 bytes takes a line of 10 and is moved
// aside for one of 11. A file that does not exist yet has no size to read and nothing to move.
void FileLogger::rotate_if_needed(std::uintmax_t incoming, const LocalTime& now) {
    std::error_code ec;
    const fs::path current = current_file();
    const std::uintmax_t size = fs::file_size(current, ec);
    if (ec || size + incoming <= max_bytes_) return;
    const fs::path aside = folder_ / rotated_log_name(now);
    if (fs::exists(aside, ec)) {
        // Never lose an earlier moved-aside file of the same second.
        fs::path bak = aside;
        bak += ".bak";
        fs::rename(aside, bak, ec);
    }
    // A failed rename is not reported: the line then goes to the end of the current file, past the
    // limit, rather than being lost.
    fs::rename(current, aside, ec);
}

void FileLogger::log(LogLevel level, std::string_view target, std::string_view message) {
    if (level == LogLevel::Debug || level == LogLevel::Trace) return;
    const LocalTime now = clock_();
    const std::string line = format_log_line(now, target, level, message);
    // Held from the size check to the end of the write, so no other thread can append or move the
    // file in between.
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    rotate_if_needed(line.size(), now);
    // Opened for each line and closed on return, so the line has left the stream's buffer before
    // the next size check.
    std::ofstream out(current_file(), std::ios::app | std::ios::binary);
    out << line;
}

namespace {
std::mutex g_logger_mutex;
std::shared_ptr<FileLogger> g_logger;
}  // namespace

void install_logger(std::shared_ptr<FileLogger> logger) {
    std::lock_guard lock(g_logger_mutex);
    g_logger = std::move(logger);
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    // The copy keeps the logger alive if another thread installs a new one meanwhile, and lets the
    // file be written without holding the global lock.
    std::shared_ptr<FileLogger> logger;
    {
        std::lock_guard lock(g_logger_mutex);
        logger = g_logger;
    }
    if (logger) logger->log(level, target, message);
}

}  // namespace tw::host
