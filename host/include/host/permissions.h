#pragma once
// The permission checker: every "plugin:" call, and every path and URL such a call
// names, is judged against the configuration's tables before anything runs.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.h"
#include "host/command.h"
#include "host/granted_path.h"

namespace tw::host {

// The joined allow and deny lists a command runs under.
struct CommandScope {
    std::vector<config::ScopeValue> allow;
    std::vector<config::ScopeValue> deny;
};

struct CallSite {
    std::string_view window_label;
    std::string_view webview_label;
    bool local_origin = false;  // the page comes from the program's own origin
};

// Refused: "<key> not allowed by ACL". Allowed: the command's scope joined with the
// service's global scope.
std::expected<CommandScope, std::string> check_command(const config::PermissionTables& tables,
                                                       std::string_view key, const CallSite& site);

// Glob over "/"-separated text: "*" matches within one level, "**" as a whole
// level matches any number of levels, and a backslash makes the next character match
// only itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The folders the base-folder variables stand for.
struct BaseFolders {
    std::filesystem::path app;        // $APP (the application's config folder)
    std::filesystem::path app_cache;  // $APPCACHE
    std::filesystem::path app_data;   // $APPDATA
    std::filesystem::path app_log;    // $APPLOG
    std::filesystem::path document;   // $DOCUMENT
    std::filesystem::path download;   // $DOWNLOAD
};

// Whether a path's last component is followed when it is a symbolic link. Reads and
// writes act on what a link points at, so they are judged by it; a remove or a rename
// acts on the link itself, so it is judged by the link's own place.
enum class FinalLink { follow, keep };

// How a call uses the path it names, beyond the path itself.
struct PathUse {
    FinalLink final_link = FinalLink::follow;
    // The call acts on everything below the path (a listing, a walk, a recursive remove, a
    // folder's rename): all of that must be granted, not just the path.
    bool whole_subtree = false;
    // The path itself goes away or is replaced (a remove, either end of a rename): never a
    // folder that is granted as a whole (a scope's root, a picked folder).
    bool goes_away = false;
};

// An absolute path with "." and ".." resolved and every symbolic link of its existing
// part followed (with FinalLink::keep, all but the last component); nothing for a
// relative or empty path.
std::optional<std::filesystem::path> normalise_path(std::string_view path,
                                                    FinalLink final_link = FinalLink::follow);

// The longest name of one file or folder, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// Path checks of the file-system service and the opener. Paths picked by the user in a
// native dialog are added until the page that asked ends, exactly as they are written: a picked
// "Song [Remix].wav" grants that file, never "Song (Remix).wav".
class PathScope {
public:
    explicit PathScope(BaseFolders folders);

    // The normalised path when allowed. Refused: "forbidden path: <path>" (out of scope; a
    // reason follows when only part of what the call reaches is granted, or the path is a
    // folder granted as a whole that would go), or a name longer than a file system holds.
    std::expected<std::filesystem::path, CommandError> check(const CommandScope& scope,
                                                             std::string_view path,
                                                             PathUse use = {}) const;
    // The same check, answering the path beside the granted folder it is opened beneath: what
    // acts on a page's path takes this, so nothing walks the name again (file_io.h).
    std::expected<GrantedPath, CommandError> check_granted(const CommandScope& scope,
                                                           std::string_view path,
                                                           PathUse use = {}) const;
    // Whether a temporary may be made beside `target` (checked, normalised): its folder is
    // granted (the temporary's own name is in scope), or the user picked `target` itself.
    bool may_hold_temporary(const CommandScope& scope, const std::filesystem::path& target) const;
    // A picked file allows itself; a picked folder allows itself and all below it.
    void grant_picked(const std::filesystem::path& path);
    // A temporary the host made for the page (normalised): granted until it is settled.
    void grant_temporary(const std::filesystem::path& path);
    void revoke_temporary(const std::filesystem::path& path);
    // The page that was granted all this ended: its picks and temporaries go (the
    // temporaries' paths are answered, for the caller to remove the files).
    std::vector<std::filesystem::path> drop_page_grants();

    const BaseFolders& folders() const { return folders_; }

private:
    struct Picked {
        std::string path;  // normalised, compared as written
        bool folder = false;
    };
    // The pattern with its base folder written in (and that folder, resolved, in
    // `base_folder`; "/" for a pattern without one).
    std::string expand(std::string_view pattern,
                       std::filesystem::path* base_folder = nullptr) const;
    // The granted folder the path is opened beneath, when the scope grants it.
    std::optional<std::filesystem::path> allows(const CommandScope& scope,
                                                const std::string& normalised, PathUse use) const;
    bool is_granted_folder(const CommandScope& scope, const std::string& normalised) const;

    BaseFolders folders_;
    mutable std::mutex mutex_;
    std::vector<Picked> picked_;
    std::vector<std::string> temporaries_;
};

// URL check of the HTTP service and the opener.
bool url_allowed(const CommandScope& scope, std::string_view url);

}  // namespace tw::host
