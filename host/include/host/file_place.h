#pragma once
// Where a granted path lies, held open: the folder that holds it, reached from the granted
// folder's descriptor without following any link (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, or one O_PATH | O_NOFOLLOW step per folder where the kernel has no
// openat2), and its last name. Every call on the path is then made relative to that folder's
// descriptor, so a folder renamed, or replaced by a link, after the scope check cannot send
// the call anywhere else: the name is never walked again.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "host/file_io.h"
#include "host/granted_path.h"

namespace tw::host {

// How folders are walked below a descriptor.
enum class WalkMode {
    openat2,  // one openat2 call; a kernel without it falls back to steps
    steps,    // one openat per folder, each with O_NOFOLLOW
};
// The walk every later call uses; tests run each way.
void set_walk_mode(WalkMode mode);
WalkMode walk_mode();

// Opens `relative` (levels below `folder`, none of them "..") beneath the folder open as
// `folder`, following no link on the way nor at the end, with `flags` (and `mode` when it
// creates). A link met anywhere is a refusal of kind FileRefusal::link.
std::expected<int, FileError> open_beneath(int folder, const std::filesystem::path& relative,
                                           int flags, mode_t mode = 0);

// An absolute path opened from "/" the same way: no link anywhere on it.
std::expected<int, FileError> open_link_free(const std::filesystem::path& absolute, int flags);

class FilePlace {
public:
    // The folder holding `granted.path`, opened beneath `granted.root` (the root itself, and a
    // path that is the root, from "/", link-free).
    static std::expected<FilePlace, FileError> of(const GrantedPath& granted);

    FilePlace(FilePlace&& other) noexcept;
    FilePlace& operator=(FilePlace&& other) noexcept;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;
    ~FilePlace();

    int folder() const { return folder_; }  // an O_PATH descriptor: for *at calls only
    const char* name() const { return name_.c_str(); }
    const std::filesystem::path& path() const { return path_; }

private:
    FilePlace(int folder, std::string name, std::filesystem::path path);
    int folder_ = -1;
    std::string name_;
    std::filesystem::path path_;
};

// The refusal for a link met where none is followed: at the end of the path (`at_end`) or
// on the way to it.
FileError link_refusal(bool at_end);

}  // namespace tw::host
