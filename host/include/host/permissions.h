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
// level matches any number of levels.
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

// An absolute path with "." and ".." resolved and every symbolic link of its existing
// part followed (with FinalLink::keep, all but the last component); nothing for a
// relative or empty path.
std::optional<std::filesystem::path> normalise_path(std::string_view path,
                                                    FinalLink final_link = FinalLink::follow);

// Path checks of the file-system service and the opener. Paths picked by the user in
// a native dialog are added for the rest of the run.
class PathScope {
public:
    explicit PathScope(BaseFolders folders);

    // The normalised path when allowed; "forbidden path: <path>" (out of scope) otherwise.
    std::expected<std::filesystem::path, CommandError> check(
        const CommandScope& scope, std::string_view path,
        FinalLink final_link = FinalLink::follow) const;
    // A picked file allows itself; a picked folder allows itself and all below it.
    void grant_picked(const std::filesystem::path& path);

    const BaseFolders& folders() const { return folders_; }

private:
    bool matches(const config::ScopeValue& value, const std::string& normalised) const;
    std::string expand(std::string_view pattern) const;

    BaseFolders folders_;
    mutable std::mutex mutex_;
    std::vector<std::string> picked_patterns_;
};

// URL check of the HTTP service and the opener.
bool url_allowed(const CommandScope& scope, std::string_view url);

}  // namespace tw::host
