// Opening below a folder's descriptor without following links, by openat2 or one step a
// folder.

#include "host/file_place.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tw::host {
namespace fs = std::filesystem;
namespace {

// Read once per open_beneath call, from whichever thread makes it. Where openat2 turns out to be
// missing, the call falls back to single steps but leaves this value alone, so the next call tries
// openat2 again.
std::atomic<WalkMode> g_mode{WalkMode::openat2};

std::unexpected<FileError> os_error(int code) {
    return std::unexpected(FileError::os(code));
}

// A failed lookup of one level: a link there reads as one.
std::unexpected<FileError> step_failure(int folder, const char* name, int code, bool at_end) {
    // The failed open gives only a code: ENOTDIR stands both for a link and for a plain file in a
    // folder's place. A second look that does not follow links tells them apart. If the entry
    // changed or went in between, the first code is reported.
    struct stat info {};
    if ((code == ENOTDIR || code == ELOOP) &&
        ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return std::unexpected(link_refusal(at_end));
    return os_error(code);
}

// Takes a path with at least one element, since std::prev on an empty one has nothing to step back
// to. For "a/b/c.txt" the loop opens a and then b, each below the one before, and the last open
// applies the caller's flags to c.txt. The returned descriptor is the caller's to close.
std::expected<int, FileError> open_in_steps(int folder, const fs::path& relative, int flags,
                                            mode_t mode) {
    // A descriptor of its own for the same folder: the loop closes current at each step, and the
    // caller's folder must stay open.
    int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) return os_error(errno);
    auto level = relative.begin();
    auto last = std::prev(relative.end());
    for (; level != last; ++level) {
        const int next =
            ::openat(current, level->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Built before the close, because step_failure still looks through current and close
            // may overwrite errno.
            auto failed = step_failure(current, level->c_str(), errno, false);
            ::close(current);
            return failed;
        }
        ::close(current);
        current = next;
    }
    const int fd = ::openat(current, last->c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        auto failed = step_failure(current, last->c_str(), errno, true);
        ::close(current);
        return failed;
    }
    ::close(current);
    return fd;
}

// Judged on the text alone: "a/../b" counts as climbing though it would end inside the folder,
// while a name such as "..a" does not. An absolute path counts too, since openat ignores the
// folder's descriptor for one.
bool climbs(const fs::path& relative) {
    if (relative.is_absolute()) return true;
    for (const fs::path& level : relative)
        if (level == "..") return true;
    return false;
}

}  // namespace

void set_walk_mode(WalkMode mode) {
    g_mode.store(mode);
}

WalkMode walk_mode() {
    return g_mode.load();
}

FileError link_refusal(bool at_end) {
    return FileError::refused(
        FileRefusal::link,
        at_end ? "it is a symbolic link, and Tamblewick does not follow links here"
               : "a folder on the way to it is a symbolic link, and Tamblewick does not follow "
                 "links here");
}

std::expected<int, FileError> open_beneath(int folder, const fs::path& relative, int flags,
                                           mode_t mode) {
    // EXDEV is also what the kernel gives for a path that leaves a RESOLVE_BENEATH folder, so
    // callers see the same code in both walk modes.
    if (climbs(relative)) return os_error(EXDEV);
    // The folder itself is asked for. An empty path becomes "." here, which gives open_in_steps
    // the one element it needs.
    if (relative.empty() || relative == ".")
        return open_in_steps(folder, ".", flags & ~O_NOFOLLOW, mode);
    if (g_mode.load() == WalkMode::openat2) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        // Eight EAGAIN answers in a row end the loop, and the path is then walked in steps, so
        // constant renames elsewhere cannot hold the caller here for good.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            // A rename elsewhere on the file system while the kernel walked: walked again.
            if (errno == EAGAIN) continue;
            if (errno == ENOSYS || errno == EPERM) break;  // no openat2 here: one step a folder
            // A link on the way or at the end: the steps, as safe, say which (or open it, when
            // the link has gone meanwhile).
            if (errno == ELOOP) return open_in_steps(folder, relative, flags, mode);
            return os_error(errno);
        }
    }
    return open_in_steps(folder, relative, flags, mode);
}

// The whole path is walked from "/", so a link at any level is refused, not just one at the end.
// For "/" itself relative_path is empty, which open_beneath takes as the folder it was given.
std::expected<int, FileError> open_link_free(const fs::path& absolute, int flags) {
    if (!absolute.is_absolute()) return os_error(EINVAL);
    const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return os_error(errno);
    auto fd = open_beneath(top, absolute.relative_path(), flags);
    ::close(top);
    return fd;
}

// Takes over the folder descriptor: from here on this object closes it.
FilePlace::FilePlace(int folder, std::string name, fs::path path)
    : folder_(folder), name_(std::move(name)), path_(std::move(path)) {}

// Leaves -1 behind, which the destructor and the move assignment skip, so the descriptor is closed
// once.
FilePlace::FilePlace(FilePlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)) {}

FilePlace& FilePlace::operator=(FilePlace&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0) ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
    }
    return *this;
}

FilePlace::~FilePlace() {
    if (folder_ >= 0) ::close(folder_);
}

// Holds the parent folder open and keeps the last name as text; the file itself is neither opened
// nor required to exist. A path ending in a slash has no last name and gives EINVAL.
std::expected<FilePlace, FileError> FilePlace::of(const GrantedPath& granted) {
    const fs::path& path = granted.path;
    const fs::path name = path.filename();
    if (!path.is_absolute() || name.empty() || name == "." || name == "..") return os_error(EINVAL);
    const fs::path parent = path.parent_path();
    // With root /d, the path /d/a/f gives "a" and /d/f gives ".", both opened below the root. The
    // path /d itself has the parent "/", which gives ".." and takes the branch that starts from
    // "/".
    const fs::path below = parent.lexically_relative(granted.root);
    // The root itself, or a path outside it (no caller makes one): its folder from "/".
    if (granted.root.empty() || below.empty() || climbs(below)) {
        auto folder = open_link_free(parent, O_PATH | O_DIRECTORY);
        if (!folder) return std::unexpected(folder.error());
        return FilePlace(*folder, name.string(), path);
    }
    // The root is opened without following links as well, so a root reached through a link is
    // refused; GrantedPath::own resolves its folder beforehand for this reason.
    auto root = open_link_free(granted.root, O_PATH | O_DIRECTORY);
    if (!root) return std::unexpected(root.error());
    auto folder = open_beneath(*root, below, O_PATH | O_DIRECTORY);
    ::close(*root);
    if (!folder) return std::unexpected(folder.error());
    return FilePlace(*folder, name.string(), path);
}

// Links in the folder's path are resolved here, but the last name is added as it stands, so a link
// in the file's own place is still met as a link later. If resolving fails, the folder is used as
// given.
GrantedPath GrantedPath::own(const fs::path& file) {
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(file.parent_path(), ec);
    if (ec || folder.empty()) folder = file.parent_path();
    return {folder / file.filename(), folder};
}

}  // namespace tw::host
