#include "host/logging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("tw-log-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::remove_all(path); }
    ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

constexpr LocalTime kNoon{2026, 12, 15, 18, 30, 5};

}  // namespace

TEST(LogFormat, LineAndMovedAsideNamesAreZeroPadded) {
    EXPECT_EQ(format_log_line(kNoon, "app_lib", LogLevel::Info, "hello"),
              "[2026-12-15][18:30:05][app_lib][INFO] hello\n");
    EXPECT_EQ(format_log_line({2027, 1, 2, 3, 4, 5}, "app_lib::stems", LogLevel::Warn, "w"),
              "[2027-01-02][03:04:05][app_lib::stems][WARN] w\n");
    EXPECT_EQ(rotated_log_name(kNoon), "session_2026-12-15_18-30-05.log");
    EXPECT_EQ(rotated_log_name({2027, 1, 2, 3, 4, 5}), "session_2027-01-02_03-04-05.log");
}

TEST(LogFormat, ControlCharactersInAMessageAreEscapedOntoOneLine) {
    struct Case {
        std::string message;
        std::string written;
    };
    const Case cases[] = {
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"esc\x1b[2J del\x7f", "esc\\x1b[2J del\\x7f"},
        {"tab\tand \\ stay", "tab\tand \\ stay"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line(kNoon, "webview", LogLevel::Error, c.message),
                  "[2026-12-15][18:30:05][webview][ERROR] " + c.written + "\n");
    }
}

TEST(FileLogger, DropsDebugAndTraceRecords) {
    TempDir dir;
    FileLogger logger(dir.path, 1000, [] { return kNoon; });
    logger.log(LogLevel::Debug, "app_lib", "debug");
    logger.log(LogLevel::Trace, "app_lib", "trace");
    logger.log(LogLevel::Error, "app_lib", "boom");
    EXPECT_EQ(slurp(dir.path / "session.log"), "[2026-12-15][18:30:05][app_lib][ERROR] boom\n");
}

TEST(FileLogger, MovesTheFileAsideBeforeARecordWouldPassTheLimit) {
    TempDir dir;
    const std::string line = format_log_line(kNoon, "t", LogLevel::Info, "0123456789");
    // Room for exactly two lines.
    FileLogger logger(dir.path, line.size() * 2, [] { return kNoon; });
    logger.log(LogLevel::Info, "t", "0123456789");
    logger.log(LogLevel::Info, "t", "0123456789");
    EXPECT_FALSE(fs::exists(dir.path / "session_2026-12-15_18-30-05.log"));
    logger.log(LogLevel::Info, "t", "0123456789");
    EXPECT_EQ(slurp(dir.path / "session_2026-12-15_18-30-05.log"), line + line);
    EXPECT_EQ(slurp(dir.path / "session.log"), line);
}

TEST(FileLogger, AnEarlierFileOfTheSameSecondIsKeptAsBak) {
    TempDir dir;
    const std::string line = format_log_line(kNoon, "t", LogLevel::Info, "x");
    FileLogger logger(dir.path, line.size(), [] { return kNoon; });
    logger.log(LogLevel::Info, "t", "x");
    logger.log(LogLevel::Info, "t", "x");  // first move aside
    logger.log(LogLevel::Info, "t", "x");  // same second: the earlier one becomes .bak
    EXPECT_TRUE(fs::exists(dir.path / "session_2026-12-15_18-30-05.log"));
    EXPECT_TRUE(fs::exists(dir.path / "session_2026-12-15_18-30-05.log.bak"));
    EXPECT_EQ(slurp(dir.path / "session.log"), line);
}
