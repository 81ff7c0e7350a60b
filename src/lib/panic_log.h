#pragma once
// The panic log: one compact JSON line per panic in "tw-panics.jsonl", read back
// and cleared by the UI on its next run. Each record names the run that wrote it, so a
// run reports and clears only the panics of earlier runs and keeps its own for the next.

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

// This process's run: sixteen hex digits, made at the first call (the panic hook's
// installation makes it first of all).
const std::string& this_run();

// Appends {message, thread, ts, run} as one line while the file holds at most 65,536
// bytes; every failure only skips the record.
void append_panic_record(const std::filesystem::path& file, std::string_view message,
                         std::string_view thread, std::int64_t ts, std::string_view run);

// The last ten lines that parse as JSON and were not written by `run`, oldest first;
// records answer {message, thread, ts} (their run left out). A record without a run was
// written before runs were named, so by an earlier run.
std::expected<nlohmann::ordered_json, std::string> read_panic_records(
    const std::filesystem::path& file, std::string_view run);

// Removes what earlier runs wrote and keeps the records of `run` (the file is replaced
// whole, or deleted when none is left); no file is not an error.
std::expected<void, std::string> clear_panic_records(const std::filesystem::path& file,
                                                     std::string_view run);

}  // namespace tw::app
