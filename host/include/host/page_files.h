#pragma once
// Files the page names: the scope of those outside the file-system service's own calls, and
// the one way any file the page names is opened for reading, whichever scope it answers to.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/app.h"
#include "host/command.h"

namespace tw::host {

// The file-system service's global scope: what every path the page names answers to, beside
// the paths the user picked in dialogs.
CommandScope page_file_scope(const App& app);

// A file the page may read, open read-only; the descriptor closes with the value.
class ReadableFile {
public:
    ReadableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ReadableFile& operator=(ReadableFile&&) = delete;
    ~ReadableFile();
    int fd() const { return fd_; }
    // Hands the descriptor on; the value no longer closes it.
    int release();
    // The path as checked: normalised, every link on the way resolved.
    const std::filesystem::path& path() const { return path_; }

private:
    int fd_;
    std::filesystem::path path_;
};

// The text of an open that failed after the scope allowed the path: the path as the page gave
// it, as it was checked, and the system's reason.
using ReadFailureText = std::string (*)(std::string_view given,
                                        const std::filesystem::path& checked, std::string_view why);

// The one way a file the page names is opened for reading: `scope` decides whether `path` may
// be read (none: nothing may; refused with the scope's "forbidden path: <path>"), and the
// regular file at exactly the checked path is opened beneath its granted folder without
// following a link anywhere, then judged as the open file (a FIFO or device is refused).
// Whatever is read afterwards is read from this descriptor. A failed open is told by
// `failure`, with the kind of the failure.
std::expected<ReadableFile, CommandError> open_for_reading(App& app, const CommandScope* scope,
                                                           std::string_view path,
                                                           ReadFailureText failure);

// The text of a read of a page's file outside the file-system service that failed:
// "Failed to read file '<path as given>': <why>".
std::string page_file_read_failure(std::string_view path, std::string_view why);

// The same as a ReadFailureText, for open_for_reading.
std::string page_file_open_failure(std::string_view given, const std::filesystem::path& checked,
                                   std::string_view why);

}  // namespace tw::host
