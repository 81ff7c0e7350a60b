/*
 * Builds the tables that say which service commands a page may call and within what limits. Plain
 * grants come from a constant list, while the opener and HTTP commands also get a scope, stored
 * under a number that their grant repeats. The file service is limited by one scope stored under
 * its name instead. Commands are keyed by service and command name together, so the same command
 * name in two services stays apart.
 */
#include "config/permissions.h"

#include <initializer_list>
#include <string_view>

#include "config/remote_origins.h"

namespace tw::config {
namespace {

using Names = std::initializer_list<std::string_view>;

// The grant, by service. Everything not listed is refused.
struct ServiceGrant {
    std::string_view service;
    Names commands;
};

// The inner lists are only views of arrays that live as long as this table, which is why it sits
// at namespace scope. A command added here is granted without a scope number of its own.
const ServiceGrant kGrants[] = {
    {"app",
     {"bundle_type", "identifier", "name", "version", "register_listener", "remove_listener",
      "supports_multiple_windows", "tauri_version"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"credentials", {"delete", "read", "write"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file", "create", "exists", "ftruncate", "mkdir", "open", "read", "read_dir",
      "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove",
      "rename", "stat", "truncate", "write", "write_file", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"midi", {"open_input", "close_input", "open_output", "close_output", "output_send"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"os",
     {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_decorations",
      "set_focus",
      "set_fullscreen",
      "set_size",
      "show",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
};

// The opener's two commands carry their own scopes (ids 1 and 2).
constexpr std::uint32_t kOpenUrlScope = 1;
// Scope numbers share one table, so they must stay distinct: a further fixed scope may not take 3
// or above, where the HTTP numbers begin.
constexpr std::uint32_t kOpenPathScope = 2;
// The HTTP service's commands, one equal scope each (ids 3 to 7).
constexpr std::uint32_t kFirstHttpScope = 3;
// The position in this list sets the scope number: "fetch" gets 3 and "fetch_send" gets 7.
const Names kHttpCommands = {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body",
                             "fetch_send"};

// Without an argument the grant carries no scope number, which is the case for the whole kGrants
// list.
ResolvedCommand grant(std::optional<std::uint32_t> scope = std::nullopt) {
    return ResolvedCommand{true, {"main"}, {}, scope};
}

// For example, "fs" and "read_file" give "plugin:fs|read_file". The spelling has to match the name
// a call is looked up by, or the grant has no effect.
std::string key(std::string_view service, std::string_view command) {
    return "plugin:" + std::string(service) + "|" + std::string(command);
}

ScopeValue url(std::string pattern) {
    return {ScopeValue::Kind::Url, std::move(pattern)};
}
ScopeValue path(std::string pattern) {
    return {ScopeValue::Kind::Path, std::move(pattern)};
}

ResolvedScope http_scope() {
    ResolvedScope scope;
    for (std::string_view origin : {origins::kDownload, origins::kAnalyticsIngest, origins::kMaker,
                                    origins::kSharing, origins::kSharingDev}) {
        if (!origin.empty()) scope.allow.push_back(url(std::string(origin) + "/*"));
    }
    return scope;
}

ResolvedScope fs_scope() {
    ResolvedScope scope;
    for (const char* p : {"$APPCACHE/stems-inputs", "$APPCACHE/stems-inputs/**", "$APPCACHE/stems",
                          "$APPCACHE/stems/**", "$DOWNLOAD", "$DOWNLOAD/**", "$APP/*", "$APPLOG",
                          "$APPLOG/**", "$APPDATA", "$APPDATA/**", "$DOCUMENT/*", "$DOWNLOAD/*"}) {
        scope.allow.push_back(path(p));
    }
    return scope;
}

}  // namespace

PermissionTables build_permission_tables() {
    PermissionTables t;
    for (const ServiceGrant& g : kGrants) {
        for (std::string_view command : g.commands) {
            t.allowed_commands[key(g.service, command)].push_back(grant());
        }
    }

    // The second, empty list of each scope adds no entries. A link of another scheme, such as
    // "file:", matches none of these three patterns.
    t.command_scopes[kOpenUrlScope] = {{url("https://*"), url("http://*"), url("mailto:*")}, {}};
    // Narrower than the file service's scope: a path that service may read is not thereby one the
    // opener may open.
    t.command_scopes[kOpenPathScope] = {{path("$DOWNLOAD/**")}, {}};
    t.allowed_commands[key("opener", "open_url")].push_back(grant(kOpenUrlScope));
    t.allowed_commands[key("opener", "open_path")].push_back(grant(kOpenPathScope));

    std::uint32_t id = kFirstHttpScope;
    for (std::string_view command : kHttpCommands) {
        // Each command gets its own copy under its own number, so the scopes are equal but not
        // shared; the number has to be the one passed to grant below.
        t.command_scopes[id] = http_scope();
        t.allowed_commands[key("http", command)].push_back(grant(id));
        ++id;
    }

    // Keyed by service name because the "fs" grants carry no scope number to look one up by.
    t.global_scopes["fs"] = fs_scope();
    return t;
}

}  // namespace tw::config
