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

std::string os_error(int code) {
    return std::strerror(code);
}

// Writes all of `bytes`, retrying short writes.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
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

}  // namespace

std::expected<int, std::string> open_regular_file(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(os_error(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(os_error(code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(S_ISDIR(info.st_mode) ? os_error(EISDIR)
                                                     : std::string(kNotRegularFile));
    }
    // Regular files never block; later reads and writes behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((flags & O_ACCMODE) != O_RDONLY) note_twin_file(path, info.st_dev, info.st_ino);
    return fd;
}

std::expected<std::string, std::string> read_regular_file(const fs::path& path,
                                                          std::uint64_t max_bytes) {
    auto fd = open_regular_file(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    ::fstat(*fd, &info);
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        ::close(*fd);
        return std::unexpected(os_error(EFBIG));
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(*fd);
            return std::unexpected(os_error(code));
        }
        // A file that grows while it is read is held to the same limit.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(*fd);
            return std::unexpected(os_error(EFBIG));
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(*fd);
    return out;
}

namespace {

// Replaces (or, with `options.create_new`, creates) the file at `path` with what
// `fill` writes into a temporary file beside it.
template <typename Fill>
std::expected<void, std::string> replace_file(const fs::path& path, WriteOptions options,
                                              Fill fill) {
    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return std::unexpected(os_error(errno));
    if (exists && options.create_new) return std::unexpected(os_error(EEXIST));
    if (!exists && !options.create && !options.create_new) return std::unexpected(os_error(ENOENT));
    if (exists && !S_ISREG(old.st_mode))
        return std::unexpected(S_ISDIR(old.st_mode) ? os_error(EISDIR)
                                                    : std::string(kNotRegularFile));

    // The temporary is noted in the write journal before it exists, so a kill at any moment
    // leaves nothing the next start does not find; the note goes once the temporary has.
    // Declared first, so it goes last: the note outlives the temporary on every way out.
    std::optional<JournalNote> note;
    TemporaryFile temp;
    for (int attempt = 0; temp.fd < 0; ++attempt) {
        const fs::path candidate = temporary_beside(path, random_suffix());
        note = note_temporary(path, candidate);
        temp.fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (temp.fd >= 0) {
            temp.path = candidate.string();
        } else if (errno != EEXIST || attempt == 100) {
            return std::unexpected(os_error(errno));
        }
    }
    // The new file keeps the old one's permissions; a new file gets the usual ones.
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~process_umask());
    if (::fchmod(temp.fd, mode) != 0) return std::unexpected(os_error(errno));
    if (auto filled = fill(temp.fd); !filled) return filled;
    if (::fsync(temp.fd) != 0) return std::unexpected(os_error(errno));
    // A partial twin's note learns which file takes its name before the file does.
    struct stat made {};
    if (::fstat(temp.fd, &made) == 0) note_twin_file(path, made.st_dev, made.st_ino);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) return std::unexpected(os_error(errno));
    // A file that must be new is never renamed over one made in the meantime.
    const unsigned rename_flags = options.create_new ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, path.c_str(), rename_flags) != 0)
        return std::unexpected(os_error(errno));
    temp.path.clear();
    return {};
}

}  // namespace

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes,
                                            WriteOptions options) {
    if (options.append) {
        int flags = O_WRONLY | O_APPEND;
        if (options.create || options.create_new) flags |= O_CREAT;
        if (options.create_new) flags |= O_EXCL;
        auto fd = open_regular_file(path, flags);
        if (!fd) return std::unexpected(fd.error());
        auto written = write_all(*fd, bytes);
        if (::close(*fd) != 0 && written) return std::unexpected(os_error(errno));
        return written;
    }
    return replace_file(path, options, [&](int fd) { return write_all(fd, bytes); });
}

namespace {

// Deeper trees are refused rather than opening a descriptor per level without end.
constexpr int kMaxRemoveDepth = 256;

// Removes the entry `name` of the open folder `parent`. Every step is taken relative to
// an open descriptor and without following a link, so a link met anywhere is removed
// itself and nothing it points at is touched, even if the tree changes meanwhile.
std::expected<void, std::string> remove_entry(int parent, const char* name, bool recursive,
                                              int depth) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_error(errno));
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name, 0) != 0) return std::unexpected(os_error(errno));
        return {};
    }
    if (recursive) {
        if (depth >= kMaxRemoveDepth) return std::unexpected(os_error(ELOOP));
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::unexpected(os_error(errno));
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            const int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code));
        }
        std::expected<void, std::string> cleared;
        while (cleared) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                if (errno != 0) cleared = std::unexpected(os_error(errno));
                break;
            }
            const std::string_view child = entry->d_name;
            if (child == "." || child == "..") continue;
            cleared = remove_entry(fd, entry->d_name, true, depth + 1);
            // An entry removed by someone else meanwhile is as good as removed.
            if (!cleared && cleared.error() == os_error(ENOENT)) cleared = {};
        }
        ::closedir(folder);
        if (!cleared) return cleared;
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace

std::expected<void, std::string> remove_path(const fs::path& path, bool recursive) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::unexpected(os_error(EINVAL));
    const fs::path parent_path = path.parent_path();
    const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent < 0) {
        if (recursive && errno == ENOENT) return {};
        return std::unexpected(os_error(errno));
    }
    auto removed = remove_entry(parent, name.c_str(), recursive, 0);
    ::close(parent);
    // As with `rm -rf`, a recursive remove of what is not there is no failure.
    if (!removed && recursive && removed.error() == os_error(ENOENT)) return {};
    return removed;
}

std::expected<void, std::string> truncate_file(const fs::path& path, std::uint64_t length) {
    auto fd = open_regular_file(path, O_WRONLY);
    if (!fd) return std::unexpected(fd.error());
    const int done = ::ftruncate(*fd, static_cast<off_t>(length));
    const int code = errno;
    ::close(*fd);
    if (done != 0) return std::unexpected(os_error(code));
    return {};
}

std::expected<void, std::string> copy_file(const fs::path& from, const fs::path& to) {
    auto source = open_regular_file(from, O_RDONLY);
    if (!source) return std::unexpected(source.error());
    auto copied = replace_file(to, WriteOptions{}, [&](int fd) -> std::expected<void, std::string> {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(*source, buffer, sizeof buffer);
            if (n == 0) return {};
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            if (auto written = write_all(fd, {buffer, static_cast<std::size_t>(n)}); !written)
                return written;
        }
    });
    ::close(*source);
    return copied;
}

}  // namespace tw::host
