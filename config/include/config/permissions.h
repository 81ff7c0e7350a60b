#pragma once
// What the page may call: the commands granted to the window "main" and the path and
// URL scopes those commands run under. Resolved into plain tables at build time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::config {

// One scope entry: a URL pattern or a path pattern beginning with a base-folder
// variable ("$APPDATA", "$DOWNLOAD", ...). "*" matches one path level, "**" any depth.
struct ScopeValue {
    enum class Kind { Url, Path } kind;
    std::string pattern;
};

struct ResolvedScope {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

struct ResolvedCommand {
    bool local_only = true;                     // only the program's own pages
    std::vector<std::string> window_patterns;   // glob patterns of window labels
    std::vector<std::string> webview_patterns;  // glob patterns of web view labels
    std::optional<std::uint32_t> scope_id;      // key into command_scopes
};

struct PermissionTables {
    // "plugin:<service>|<command>" -> the grants that allow it.
    std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
    std::map<std::uint32_t, ResolvedScope> command_scopes;
    // service name -> scope applying to every command of the service.
    std::map<std::string, ResolvedScope> global_scopes;
};

PermissionTables build_permission_tables();

}  // namespace tw::config
