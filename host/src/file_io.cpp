// Regular-file opening, bounded whole reads and replacing writes over POSIX calls.

#include "host/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "host/write_journal.h"

namespace tw::host {
namespace fs = std::filesystem;
namespace {

std::unexpected<FileError> os_error(int code) {
    return std::unexpected(FileError::os(code));
}

std::unexpected<FileError> not_regular(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    // Live links are resolved before a path reaches here: a link met here leads nowhere.
    return std::unexpected(FileError::refused(
        FileRefusal::not_regular,
        S_ISLNK(info.st_mode)
            ? "a symbolic link to a file that does not exist, " + std::string(kNotRegularFile)
            : std::string(kNotRegularFile)));
}

// Writes all of `bytes`, retrying short writes.
std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Six letters and digits, as unlikely to repeat as mkstemp's.
std::string random_suffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 6; ++i) out.push_back(kAlphabet[device() % (sizeof kAlphabet - 1)]);
    return out;
}

// Removes a temporary file when the write that made it did not finish.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

mode_t process_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::unexpected<FileError> other_names(const struct stat& info) {
    return std::unexpected(FileError::refused(
        FileRefusal::other_names,
        "the file has " + std::to_string(info.st_nlink) +
            " names (hard links), so changing it in place would change it under its other " +
            "names too; it may only be replaced whole"));
}

}  // namespace

FileError FileError::os(int code) {
    return {code, FileRefusal::none, std::strerror(code)};
}

FileError FileError::refused(FileRefusal why, std::string text) {
    return {0, why, std::move(text)};
}

std::ostream& operator<<(std::ostream& out, const FileError& error) {
    return out << error.text;
}

ErrorKind file_error_kind(const FileError& error) {
    switch (error.refusal) {
        case FileRefusal::none:
            return os_error_kind(error.code);
        case FileRefusal::not_regular:
            return ErrorKind::io;
        case FileRefusal::other_names:
            return ErrorKind::out_of_scope;
        case FileRefusal::too_deep:
            return ErrorKind::too_large;
    }
    return ErrorKind::io;
}

std::expected<int, FileError> open_regular_file(const fs::path& path, int flags) {
    // A truncation waits until the file is known to be one the call may change.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd =
        ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    auto refuse = [fd](std::unexpected<FileError> error) {
        ::close(fd);
        return error;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(os_error(errno));
    if (!S_ISREG(info.st_mode)) return refuse(not_regular(info));
    const bool changes = (flags & O_ACCMODE) != O_RDONLY || truncate;
    if (changes && info.st_nlink > 1) return refuse(other_names(info));
    if (truncate && ::ftruncate(fd, 0) != 0) return refuse(os_error(errno));
    // Regular files never block; later reads and writes behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::expected<std::string, FileError> read_open_file(int fd, std::uint64_t max_bytes) {
    struct stat info {};
    ::fstat(fd, &info);
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return os_error(EFBIG);
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return os_error(EFBIG);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::expected<std::string, FileError> read_regular_file(const fs::path& path,
                                                        std::uint64_t max_bytes) {
    auto fd = open_regular_file(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    auto bytes = read_open_file(*fd, max_bytes);
    ::close(*fd);
    return bytes;
}

namespace {

// What a replacing write stands on: the old file when there is one, and the permissions the
// new file gets (the old one's, or the usual ones for a new file).
struct OldFile {
    bool exists = false;
    mode_t mode = 0;
};

std::expected<OldFile, FileError> old_file(const fs::path& path) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0) {
        if (errno != ENOENT) return os_error(errno);
        return OldFile{false, static_cast<mode_t>(0666 & ~process_umask())};
    }
    if (!S_ISREG(old.st_mode)) return not_regular(old);
    return OldFile{true, static_cast<mode_t>(old.st_mode & 07777)};
}

// A new temporary beside `target` under the host's own name, created exclusively (a file of
// that name already there is never opened) and noted in the journal before it exists, so a
// kill at any moment leaves nothing the next start does not find.
struct NewTemporary {
    TemporaryFile file;
    std::optional<JournalNote> note;
};

std::expected<void, FileError> make_temporary(const fs::path& target, mode_t mode,
                                              NewTemporary& out) {
    for (int attempt = 0; out.file.fd < 0; ++attempt) {
        const fs::path candidate = temporary_beside(target, random_suffix());
        out.note = note_temporary(target, candidate);
        out.file.fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.file.fd >= 0) {
            out.file.path = candidate.string();
        } else if (errno != EEXIST || attempt == 100) {
            return os_error(errno);
        }
    }
    if (::fchmod(out.file.fd, mode) != 0) return os_error(errno);
    return {};
}

// Replaces (or, with `options.create_new`, creates) the file at `path` with what
// `fill` writes into a temporary file beside it.
template <typename Fill>
std::expected<void, FileError> replace_file(const fs::path& path, WriteOptions options, Fill fill) {
    const auto old = old_file(path);
    if (!old) return std::unexpected(old.error());
    if (old->exists && options.create_new) return os_error(EEXIST);
    if (!old->exists && !options.create && !options.create_new) return os_error(ENOENT);

    // Declared first, so it goes last: the note outlives the temporary on every way out.
    NewTemporary temp;
    if (auto made = make_temporary(path, old->mode, temp); !made) return made;
    if (auto filled = fill(temp.file.fd); !filled) return filled;
    if (::fsync(temp.file.fd) != 0) return os_error(errno);
    const int fd = std::exchange(temp.file.fd, -1);
    if (::close(fd) != 0) return os_error(errno);
    // A file that must be new is never renamed over one made in the meantime.
    const unsigned rename_flags = options.create_new ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, temp.file.path.c_str(), AT_FDCWD, path.c_str(), rename_flags) != 0)
        return os_error(errno);
    temp.file.path.clear();
    return {};
}

}  // namespace

std::expected<void, FileError> write_file(const fs::path& path, std::string_view bytes,
                                          WriteOptions options) {
    if (options.append) {
        int flags = O_WRONLY | O_APPEND;
        if (options.create || options.create_new) flags |= O_CREAT;
        if (options.create_new) flags |= O_EXCL;
        auto fd = open_regular_file(path, flags);
        if (!fd) return std::unexpected(fd.error());
        auto written = write_all(*fd, bytes);
        if (::close(*fd) != 0 && written) return os_error(errno);
        return written;
    }
    return replace_file(path, options, [&](int fd) { return write_all(fd, bytes); });
}

std::expected<HeldTemporary, FileError> open_temporary_beside(const fs::path& target) {
    const auto old = old_file(target);
    if (!old) return std::unexpected(old.error());
    NewTemporary temp;
    if (auto made = make_temporary(target, old->mode, temp); !made)
        return std::unexpected(made.error());
    HeldTemporary held{std::exchange(temp.file.fd, -1), std::exchange(temp.file.path, {})};
    hold_temporary(held.path, std::move(temp.note));
    return held;
}

namespace {

// Calls `visit` with each entry of the open folder but "." and "..", until it answers false;
// a listing that fails is the error.
template <typename Visit>
std::expected<void, FileError> each_entry(DIR* folder, Visit visit) {
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0) return os_error(errno);
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!visit(*entry)) return {};
    }
}

// What a recursive remove has done so far, for the text of one that fails part way.
struct RemoveTally {
    std::size_t files = 0;
    std::size_t folders = 0;
    std::string failed_at;  // the entry whose removal failed
};

// Removes the entry `name` of the open folder `parent`. Every step is taken relative to
// an open descriptor and without following a link, so a link met anywhere is removed
// itself and nothing it points at is touched, even if the tree changes meanwhile.
std::expected<void, FileError> remove_entry(int parent, const char* name, const fs::path& where,
                                            bool recursive, int depth, RemoveTally& tally) {
    auto failed = [&](int code) {
        tally.failed_at = where.string();
        return os_error(code);
    };
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name, 0) != 0) return failed(errno);
        ++tally.files;
        return {};
    }
    if (recursive) {
        // Grown deeper since it was measured: stopped rather than opening a descriptor per
        // level without end.
        if (depth > kMaxFolderDepth) {
            tally.failed_at = where.string();
            return std::unexpected(FileError::refused(
                FileRefusal::too_deep,
                "folders nest more than " + std::to_string(kMaxFolderDepth) + " levels deep"));
        }
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return failed(errno);
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        std::expected<void, FileError> cleared;
        const auto listed = each_entry(folder, [&](const dirent& entry) {
            cleared = remove_entry(fd, entry.d_name, where / entry.d_name, true, depth + 1, tally);
            // An entry removed by someone else meanwhile is as good as removed.
            if (!cleared && cleared.error().code == ENOENT) cleared = {};
            return cleared.has_value();
        });
        ::closedir(folder);
        if (!cleared) return cleared;
        if (!listed) return failed(listed.error().code);
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return failed(errno);
    ++tally.folders;
    return {};
}

// The height of the folder open as `fd` (which this takes), counted no further than
// `limit` + 1.
std::expected<int, FileError> height_of(int fd, int limit) {
    if (limit < 0) {  // its parent is already deeper than counted: nothing below matters
        ::close(fd);
        return 0;
    }
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    int height = 0;
    std::expected<void, FileError> below_ok;
    const auto listed = each_entry(folder, [&](const dirent& entry) {
        if (entry.d_type != DT_DIR && entry.d_type != DT_UNKNOWN) return true;
        const int child = ::openat(::dirfd(folder), entry.d_name,
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) return true;  // no folder
            below_ok = os_error(errno);
            return false;
        }
        const auto below = height_of(child, limit - 1);
        if (!below) {
            below_ok = std::unexpected(below.error());
            return false;
        }
        height = std::max(height, *below + 1);
        return height <= limit;
    });
    ::closedir(folder);
    if (!below_ok) return std::unexpected(below_ok.error());
    if (!listed) return std::unexpected(listed.error());
    return std::min(height, limit + 1);
}

std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::expected<int, FileError> folder_height(const fs::path& folder, int limit) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP) return 0;  // a file or a link: no levels below
        return os_error(errno);
    }
    return height_of(fd, std::max(limit, 0));
}

std::expected<void, FileError> check_folder_depth(const fs::path& path) {
    int depth = 0;
    for (const fs::path& level : path.relative_path()) depth += !level.empty();
    if (depth <= kMaxFolderDepth) return {};
    return std::unexpected(FileError::refused(
        FileRefusal::too_deep, "folders nest at most " + std::to_string(kMaxFolderDepth) +
                                   " levels deep, and this one would be " + std::to_string(depth) +
                                   " levels deep"));
}

std::expected<void, FileError> remove_path(const fs::path& path, bool recursive) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return os_error(EINVAL);
    const fs::path parent_path = path.parent_path();
    const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent < 0) {
        if (recursive && errno == ENOENT) return {};
        return os_error(errno);
    }
    // A tree deeper than a remove goes is refused whole, before anything of it goes.
    if (recursive) {
        const auto height = folder_height(path, kMaxFolderDepth);
        if (height && *height > kMaxFolderDepth) {
            ::close(parent);
            return std::unexpected(FileError::refused(
                FileRefusal::too_deep,
                "it holds folders nested more than " + std::to_string(kMaxFolderDepth) +
                    " levels deep, deeper than Tamblewick removes; nothing of it was removed"));
        }
    }
    RemoveTally tally;
    auto removed = remove_entry(parent, name.c_str(), path, recursive, 0, tally);
    ::close(parent);
    // As with `rm -rf`, a recursive remove of what is not there is no failure.
    if (!removed && recursive && removed.error().code == ENOENT && tally.files == 0 &&
        tally.folders == 0)
        return {};
    if (!removed && !tally.failed_at.empty() && tally.failed_at != path.string()) {
        removed.error().text += " at " + tally.failed_at + "; ";
        removed.error().text +=
            tally.files == 0 && tally.folders == 0
                ? "nothing of it was removed"
                : count_of(tally.files, "file", "files") + " and " +
                      count_of(tally.folders, "folder", "folders") +
                      " inside it were removed before that, and the rest is still there";
    }
    return removed;
}

std::expected<void, FileError> truncate_file(const fs::path& path, std::uint64_t length) {
    auto fd = open_regular_file(path, O_WRONLY);
    if (!fd) return std::unexpected(fd.error());
    const int done = ::ftruncate(*fd, static_cast<off_t>(length));
    const int code = errno;
    ::close(*fd);
    if (done != 0) return os_error(code);
    return {};
}

std::expected<void, FileError> copy_file(const fs::path& from, const fs::path& to) {
    // The text says which end failed.
    auto at = [](const std::string& what, FileError error) {
        error.text = what + ": " + error.text;
        return std::unexpected(std::move(error));
    };
    auto source = open_regular_file(from, O_RDONLY);
    if (!source) return at("cannot read " + from.string(), source.error());
    bool reading = false;
    auto copied = replace_file(to, WriteOptions{}, [&](int fd) -> std::expected<void, FileError> {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(*source, buffer, sizeof buffer);
            if (n == 0) return {};
            if (n < 0) {
                if (errno == EINTR) continue;
                reading = true;
                return os_error(errno);
            }
            if (auto written = write_all(fd, {buffer, static_cast<std::size_t>(n)}); !written)
                return written;
        }
    });
    ::close(*source);
    if (!copied)
        return at(reading ? "cannot read " + from.string() : "cannot write " + to.string(),
                  copied.error());
    return copied;
}

}  // namespace tw::host
