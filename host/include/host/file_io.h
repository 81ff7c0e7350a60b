#pragma once
// File access for paths the page names, after the scope check: only regular files are
// opened (a FIFO or device would block the caller for good), the final link is never
// followed (the checked path is already resolved), removal never follows a link, whole reads have a
// size limit, and a whole-file write replaces the old file only once the new one is complete.
// Failures carry the system's error text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::host {

// The text for a path that exists but is no regular file.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// A descriptor of the regular file at `path`, opened with `flags` (O_RDONLY, O_WRONLY
// or O_RDWR with O_CREAT, O_EXCL, O_TRUNC, O_APPEND) and without blocking on open.
std::expected<int, std::string> open_regular_file(const std::filesystem::path& path, int flags);

// The whole content of a regular file of at most `max_bytes` bytes.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes);

struct WriteOptions {
    bool append = false;
    bool create = true;       // a missing file is created
    bool create_new = false;  // the file must not exist yet
};

// Writes `bytes` as the file's content (or appends them). Replacing writes go to a
// temporary file in the same folder that is renamed over the old one, so a crash or a
// full disk leaves the old content whole.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes, WriteOptions options);

// Removes the file, link or empty folder at `path`; with `recursive`, a folder and all
// below it. A symbolic link is removed itself, never followed, at `path` or anywhere
// below it. A missing `path` is an error unless `recursive`.
std::expected<void, std::string> remove_path(const std::filesystem::path& path, bool recursive);

// Sets the length of the regular file at `path` (never through a link).
std::expected<void, std::string> truncate_file(const std::filesystem::path& path,
                                               std::uint64_t length);

// Copies a regular file over `to` (created or replaced whole, as write_file does).
std::expected<void, std::string> copy_file(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

}  // namespace tw::host
