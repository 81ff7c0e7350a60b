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

#include "host/file_place.h"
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

// Removes a temporary file when the write that made it did not finish: by its name in the
// folder it was made in, never by walking its path again.
struct TemporaryFile {
    int folder = -1;  // borrowed from the write's FilePlace
    std::string name;
    std::string path;
    int fd = -1;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlinkat(folder, name.c_str(), 0);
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
        case FileRefusal::link:
            return ErrorKind::out_of_scope;
    }
    return ErrorKind::io;
}

namespace {

// The regular file `name` in the open folder, opened as open_regular_file says.
std::expected<int, FileError> open_regular_at(int folder, const char* name, int flags) {
    // A truncation waits until the file is known to be one the call may change.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd =
        ::openat(folder, name, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno == ELOOP ? link_refusal(true) : FileError::os(errno));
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

}  // namespace

std::expected<int, FileError> open_regular_file(const GrantedPath& path, int flags) {
    auto place = FilePlace::of(path);
    if (!place) return std::unexpected(place.error());
    return open_regular_at(place->folder(), place->name(), flags);
}

std::expected<std::string, FileError> read_open_file(int fd, std::uint64_t max_bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return os_error(errno);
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

std::expected<std::string, FileError> read_regular_file(const GrantedPath& path,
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

std::expected<OldFile, FileError> old_file(const FilePlace& place) {
    struct stat old {};
    if (::fstatat(place.folder(), place.name(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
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

std::expected<void, FileError> make_temporary(const FilePlace& target, mode_t mode,
                                              NewTemporary& out) {
    for (int attempt = 0; out.file.fd < 0; ++attempt) {
        const fs::path candidate = temporary_beside(target.path(), random_suffix());
        const std::string name = candidate.filename().string();
        out.note = note_temporary(target.path(), candidate);
        out.file.fd = ::openat(target.folder(), name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.file.fd >= 0) {
            out.file.folder = target.folder();
            out.file.name = name;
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
std::expected<void, FileError> replace_file(const GrantedPath& granted, WriteOptions options,
                                            Fill fill) {
    auto place = FilePlace::of(granted);
    if (!place) return std::unexpected(place.error());
    const auto old = old_file(*place);
    if (!old) return std::unexpected(old.error());
    if (old->exists && options.create_new) return os_error(EEXIST);
    if (!old->exists && !options.create && !options.create_new) return os_error(ENOENT);

    // Declared first, so it goes last: the note outlives the temporary on every way out.
    NewTemporary temp;
    if (auto made = make_temporary(*place, old->mode, temp); !made) return made;
    if (auto filled = fill(temp.file.fd); !filled) return filled;
    if (::fsync(temp.file.fd) != 0) return os_error(errno);
    const int fd = std::exchange(temp.file.fd, -1);
    if (::close(fd) != 0) return os_error(errno);
    // A file that must be new is never renamed over one made in the meantime.
    const unsigned rename_flags = options.create_new ? RENAME_NOREPLACE : 0;
    if (::renameat2(place->folder(), temp.file.name.c_str(), place->folder(), place->name(),
                    rename_flags) != 0)
        return os_error(errno);
    temp.file.name.clear();
    return {};
}

}  // namespace

std::expected<void, FileError> write_file(const GrantedPath& path, std::string_view bytes,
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

std::expected<HeldTemporary, FileError> open_temporary_beside(const GrantedPath& target) {
    auto place = FilePlace::of(target);
    if (!place) return std::unexpected(place.error());
    const auto old = old_file(*place);
    if (!old) return std::unexpected(old.error());
    NewTemporary temp;
    if (auto made = make_temporary(*place, old->mode, temp); !made)
        return std::unexpected(made.error());
    temp.file.name.clear();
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

namespace {

std::expected<int, FileError> height_at(int parent, const char* name, int limit) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP) return 0;  // a file or a link: no levels below
        return os_error(errno);
    }
    return height_of(fd, std::max(limit, 0));
}

}  // namespace

std::expected<int, FileError> folder_height(const GrantedPath& folder, int limit) {
    auto place = FilePlace::of(folder);
    if (!place) return std::unexpected(place.error());
    return height_at(place->folder(), place->name(), limit);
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

std::expected<void, FileError> remove_path(const GrantedPath& granted, bool recursive) {
    const fs::path& path = granted.path;
    auto place = FilePlace::of(granted);
    if (!place) {
        if (recursive && place.error().code == ENOENT) return {};
        return std::unexpected(place.error());
    }
    const int parent = place->folder();
    const char* name = place->name();
    // A tree deeper than a remove goes is refused whole, before anything of it goes.
    if (recursive) {
        const auto height = height_at(parent, name, kMaxFolderDepth);
        if (height && *height > kMaxFolderDepth) {
            return std::unexpected(FileError::refused(
                FileRefusal::too_deep,
                "it holds folders nested more than " + std::to_string(kMaxFolderDepth) +
                    " levels deep, deeper than Tamblewick removes; nothing of it was removed"));
        }
    }
    RemoveTally tally;
    auto removed = remove_entry(parent, name, path, recursive, 0, tally);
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

std::expected<void, FileError> truncate_file(const GrantedPath& path, std::uint64_t length) {
    auto fd = open_regular_file(path, O_WRONLY);
    if (!fd) return std::unexpected(fd.error());
    const int done = ::ftruncate(*fd, static_cast<off_t>(length));
    const int code = errno;
    ::close(*fd);
    if (done != 0) return os_error(code);
    return {};
}

std::expected<void, FileError> copy_file(const GrantedPath& from, const GrantedPath& to) {
    // The text says which end failed.
    auto at = [](const std::string& what, FileError error) {
        error.text = what + ": " + error.text;
        return std::unexpected(std::move(error));
    };
    auto source = open_regular_file(from, O_RDONLY);
    if (!source) return at("cannot read " + from.path.string(), source.error());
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
        return at(
            reading ? "cannot read " + from.path.string() : "cannot write " + to.path.string(),
            copied.error());
    return copied;
}

std::expected<void, FileError> make_folder(const GrantedPath& granted, bool recursive) {
    if (!recursive) {
        auto place = FilePlace::of(granted);
        if (!place) return std::unexpected(place.error());
        if (::mkdirat(place->folder(), place->name(), 0777) != 0) return os_error(errno);
        return {};
    }
    // The granted folder is the grant's own place, made by name like the folders above it.
    std::error_code ec;
    std::filesystem::create_directories(granted.root, ec);
    if (ec) return os_error(ec.value());
    const fs::path below = granted.path.lexically_relative(granted.root);
    if (below.empty() || below == ".") return {};
    auto root = open_link_free(granted.root, O_PATH | O_DIRECTORY);
    if (!root) return std::unexpected(root.error());
    int current = *root;
    for (const fs::path& level : below) {
        if (::mkdirat(current, level.c_str(), 0777) != 0 && errno != EEXIST) {
            const int code = errno;
            ::close(current);
            return os_error(code);
        }
        auto next = open_beneath(current, level, O_PATH | O_DIRECTORY);
        ::close(current);
        if (!next) return std::unexpected(next.error());
        current = *next;
    }
    ::close(current);
    return {};
}

std::expected<void, FileError> rename_path(const GrantedPath& from, const GrantedPath& to,
                                           bool no_replace) {
    auto source = FilePlace::of(from);
    if (!source) return std::unexpected(source.error());
    auto target = FilePlace::of(to);
    if (!target) return std::unexpected(target.error());
    if (::renameat2(source->folder(), source->name(), target->folder(), target->name(),
                    no_replace ? RENAME_NOREPLACE : 0) != 0)
        return os_error(errno);
    return {};
}

std::expected<struct ::statx, FileError> stat_path(const GrantedPath& path) {
    auto place = FilePlace::of(path);
    if (!place) return std::unexpected(place.error());
    struct ::statx info {};
    if (::statx(place->folder(), place->name(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return os_error(errno);
    return info;
}

std::expected<int, FileError> open_folder(const GrantedPath& path) {
    auto place = FilePlace::of(path);
    if (!place) return std::unexpected(place.error());
    const int fd =
        ::openat(place->folder(), place->name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat info {};
        if ((errno == ELOOP || errno == ENOTDIR) &&
            ::fstatat(place->folder(), place->name(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            return std::unexpected(link_refusal(true));
        return os_error(errno);
    }
    return fd;
}

std::expected<void, FileError> sync_file(const GrantedPath& path) {
    auto fd = open_regular_file(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    const int synced = ::fsync(*fd);
    const int code = errno;
    ::close(*fd);
    if (synced != 0) return os_error(code);
    return {};
}

}  // namespace tw::host
