#pragma once
// The panic log: one compact JSON line per panic in "tw-panics.jsonl", read back
// and cleared by the UI on its next run.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw::app {

inline constexpr std::uintmax_t kPanicLogLimit = 65'536;
inline constexpr std::size_t kPanicMessageChars = 1'000;
inline constexpr std::size_t kPanicRecordsRead = 10;

// "<roaming app data>/Velloran/tw-panics.jsonl"; "APPDATA not set" when the folder
// cannot be found.
std::expected<std::filesystem::path, std::string> panic_log_path();

struct HomeFolders {
    std::optional<std::string> home;         // HOME
    std::optional<std::string> userprofile;  // USERPROFILE
};
HomeFolders home_folders_from_environment();

// The description's first 1,000 characters, then each home folder (at least 2 bytes,
// valid UTF-8) replaced by "~".
std::string panic_message(std::string_view description, const HomeFolders& homes);

// Appends {message, thread, ts} as one line while the file holds at most 65,536
// bytes; every failure only skips the record.
void append_panic_record(const std::filesystem::path& file, std::string_view message,
                         std::string_view thread, std::int64_t ts);

// The last ten lines that parse as JSON, oldest first.
std::expected<nlohmann::ordered_json, std::string> read_panic_records(
    const std::filesystem::path& file);

// Deletes the file; no file is not an error.
std::expected<void, std::string> clear_panic_records(const std::filesystem::path& file);

}  // namespace tw::app
