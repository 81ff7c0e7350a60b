#pragma once
// File access for paths the page names, after the scope check: every call acts beneath the
// granted folder's descriptor, following no link on the way (file_place.h), and what is
// judged afterwards is the open file (fstat), never the name again. Only regular files are
// opened (a FIFO or device would block the caller for good), a file with other names (hard links)
// is never changed in place, removal never follows a link and goes no deeper than folders may be
// made, whole reads have a size limit, and a whole-file write replaces the old file only once the
// new one is complete. Failures carry the system's error number.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "host/command.h"
#include "host/granted_path.h"

namespace tw::host {

// Refusals of the host's own, beside the system's error numbers.
enum class FileRefusal {
    none,
    not_regular,  // a FIFO, socket, device or link where a regular file was asked for
    other_names,  // a file with more than one name (hard links) asked to change in place
    too_deep,     // folders nested deeper than kMaxFolderDepth
    link,         // a symbolic link where none is followed (on the way, or at the end)
};

// Why a file operation failed: the system's error number or the host's own refusal, and
// the text a person reads.
struct FileError {
    int code = 0;  // errno; 0 for a refusal of the host's own
    FileRefusal refusal = FileRefusal::none;
    std::string text;

    static FileError os(int code);
    static FileError refused(FileRefusal why, std::string text);

    friend bool operator==(const FileError& error, std::string_view text) {
        return error.text == text;
    }
};
std::ostream& operator<<(std::ostream& out, const FileError& error);

// The kind a command names for a failed file operation, from its number or refusal.
ErrorKind file_error_kind(const FileError& error);

// The text for a path that exists but is no regular file.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// The deepest folders nest: a folder is made at most this many levels below "/", and a
// remove goes at most this many levels below the folder it removes, so whatever the host
// made it can remove.
inline constexpr int kMaxFolderDepth = 256;

// A descriptor of the regular file at `path`, opened with `flags` (O_RDONLY, O_WRONLY
// or O_RDWR with O_CREAT, O_EXCL, O_TRUNC, O_APPEND) and without blocking on open. An
// open that would change the file (writing, appending, truncating) is refused when the
// file has other names, before anything of it changes.
std::expected<int, FileError> open_regular_file(const GrantedPath& path, int flags);

// The whole content of the open file, from where it stands, of at most `max_bytes` bytes.
std::expected<std::string, FileError> read_open_file(int fd, std::uint64_t max_bytes);

// The whole content of a regular file of at most `max_bytes` bytes.
std::expected<std::string, FileError> read_regular_file(const GrantedPath& path,
                                                        std::uint64_t max_bytes);

struct WriteOptions {
    bool append = false;
    bool create = true;       // a missing file is created
    bool create_new = false;  // the file must not exist yet
};

// Writes `bytes` as the file's content (or appends them). Replacing writes go to a
// temporary file in the same folder that is renamed over the old one, so a crash or a
// full disk leaves the old content whole.
std::expected<void, FileError> write_file(const GrantedPath& path, std::string_view bytes,
                                          WriteOptions options);

// A temporary the host made beside `target`, open for writing, that a caller fills and
// renames over the target (or removes) itself: created exclusively under the host's own
// temporary name, with the target's permissions (the usual ones for a new file), and noted
// in the write journal until it is settled (write_journal.h).
struct HeldTemporary {
    int fd = -1;
    std::filesystem::path path;
};
std::expected<HeldTemporary, FileError> open_temporary_beside(const GrantedPath& target);

// Removes the file, link or empty folder at `path`; with `recursive`, a folder and all
// below it. A symbolic link is removed itself, never followed, at `path` or anywhere
// below it. A missing `path` is an error unless `recursive`. A tree that nests deeper
// than kMaxFolderDepth is refused before anything of it goes; a remove that fails part way
// says what it had removed.
std::expected<void, FileError> remove_path(const GrantedPath& path, bool recursive);

// How many folder levels lie below `folder` (0 for an empty folder or a file), counted no
// further than `limit` + 1; links are not entered.
std::expected<int, FileError> folder_height(const GrantedPath& folder, int limit);

// Refuses a folder at `path` (normalised) deeper than kMaxFolderDepth below "/".
std::expected<void, FileError> check_folder_depth(const std::filesystem::path& path);

// Sets the length of the regular file at `path` (never through a link).
std::expected<void, FileError> truncate_file(const GrantedPath& path, std::uint64_t length);

// Copies a regular file over `to` (created or replaced whole, as write_file does).
std::expected<void, FileError> copy_file(const GrantedPath& from, const GrantedPath& to);

// Makes the folder (with `recursive`, every missing folder on the way below its granted
// folder, which is made first by name when missing: it is the grant's own place).
std::expected<void, FileError> make_folder(const GrantedPath& path, bool recursive);

// Moves `from` to `to` (either may be a link, moved itself); with `no_replace`, never over
// an existing `to`.
std::expected<void, FileError> rename_path(const GrantedPath& from, const GrantedPath& to,
                                           bool no_replace = false);

// What lies at the path, the link itself when it is one (the checked path is resolved: a
// link at its end was put there since).
std::expected<struct ::statx, FileError> stat_path(const GrantedPath& path);

// The folder open for listing (O_RDONLY | O_DIRECTORY).
std::expected<int, FileError> open_folder(const GrantedPath& path);

// Writes the open temporary's data out to the disk.
std::expected<void, FileError> sync_file(const GrantedPath& path);

// The program's own files, not named by the page (GrantedPath::own).
inline std::expected<std::string, FileError> read_regular_file(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes) {
    return read_regular_file(GrantedPath::own(path), max_bytes);
}
inline std::expected<void, FileError> write_file(const std::filesystem::path& path,
                                                 std::string_view bytes, WriteOptions options) {
    return write_file(GrantedPath::own(path), bytes, options);
}
inline std::expected<void, FileError> remove_path(const std::filesystem::path& path,
                                                  bool recursive) {
    return remove_path(GrantedPath::own(path), recursive);
}

}  // namespace tw::host
