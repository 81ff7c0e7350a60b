#pragma once
// The host's logging service: info, warning and error records in local time, one
// per line, into "session.log" in the program's log folder. A record that would take
// the file past its size limit first moves the file aside under a dated name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tw::host {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

// Local date and time of a record, as the file and its moved-aside names show it.
struct LocalTime {
    int year, month, day, hour, minute, second;
};

LocalTime local_time_now();

// "[2026-12-15][18:30:05][app_lib][INFO] message"
std::string format_log_line(const LocalTime& t, std::string_view target, LogLevel level,
                            std::string_view message);

// "session_2026-12-15_18-30-05.log"
std::string rotated_log_name(const LocalTime& t);

class FileLogger {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 5'000'000;

    FileLogger(std::filesystem::path folder, std::uintmax_t max_bytes = kDefaultMaxBytes,
               std::function<LocalTime()> clock = local_time_now);

    // Debug and trace records are dropped; failures to write are ignored.
    void log(LogLevel level, std::string_view target, std::string_view message);

    std::filesystem::path current_file() const { return folder_ / "session.log"; }

private:
    void rotate_if_needed(std::uintmax_t incoming, const LocalTime& now);

    std::filesystem::path folder_;
    std::uintmax_t max_bytes_;
    std::function<LocalTime()> clock_;
    std::mutex mutex_;
};

// The process-wide logger the native components write through. Until one is
// installed, records go nowhere.
void install_logger(std::shared_ptr<FileLogger> logger);
void log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace tw::host
