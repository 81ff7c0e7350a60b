#pragma once
// A path the page may use, held beside the granted folder it lies in, so that whatever
// acts on it can be opened beneath that folder rather than by walking the name again.

#include <filesystem>

namespace tw::host {

struct GrantedPath {
    // Absolute, with "." and ".." and every link of its existing part resolved: the path the
    // page is told about, and the one every step below `root` must still match, link-free.
    std::filesystem::path path;
    // The granted folder at or above `path` (a base folder, a picked folder, the folder of a
    // picked file or of a temporary), itself resolved and reached without following a link.
    std::filesystem::path root;

    // One of the program's own files (its stores, logs, desktop entries), not named by the
    // page: its folder is resolved now, links and all, and only the last name is guarded.
    static GrantedPath own(const std::filesystem::path& file);
};

}  // namespace tw::host
