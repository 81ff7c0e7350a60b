// The page's files: the scope of those outside the file-system service, and their opening
// for reading.

#include "host/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "host/file_io.h"

namespace tw::host {

// Copies the global patterns of the "fs" service, so paths used here are judged by the same rules.
// With no such entry the scope stays empty and its patterns grant nothing.
CommandScope page_file_scope(const App& app) {
    CommandScope scope;
    const auto& global = app.context().permissions.global_scopes;
    if (const auto fs = global.find("fs"); fs != global.end()) {
        scope.allow = fs->second.allow;
        scope.deny = fs->second.deny;
    }
    return scope;
}

// The source is left at -1, so a descriptor has one owner and is closed once.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller must close what it gets; the destructor then finds -1 and does nothing.
int ReadableFile::release() {
    return std::exchange(fd_, -1);
}

std::string page_file_read_failure(std::string_view path, std::string_view why) {
    return "Failed to read file '" + std::string(path) + "': " + std::string(why);
}

// Takes the resolved path because open_for_reading passes it, but leaves it out: the text names
// the path as it was given.
std::string page_file_open_failure(std::string_view given, const std::filesystem::path&,
                                   std::string_view why) {
    return page_file_read_failure(given, why);
}

std::expected<ReadableFile, CommandError> open_for_reading(App& app, const CommandScope* scope,
                                                           std::string_view path,
                                                           ReadFailureText failure) {
    // A null scope is refused here, while an empty one still goes through check_granted.
    if (!scope)
        return std::unexpected(
            CommandError(ErrorKind::out_of_scope, "forbidden path: " + std::string(path)));
    const auto granted = app.paths().check_granted(*scope, path);
    if (!granted) return std::unexpected(granted.error());
    // Opens what was granted, not the text given, so the path judged is the path used.
    auto fd = open_regular_file(*granted, O_RDONLY);
    if (!fd)
        return std::unexpected(CommandError(file_error_kind(fd.error()),
                                            failure(path, granted->path, fd.error().text)));
    return ReadableFile(*fd, granted->path);
}

}  // namespace tw::host
