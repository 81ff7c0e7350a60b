#include "host/permissions.h"

#include <algorithm>
#include <system_error>

namespace tw::host {
namespace fs = std::filesystem;
using config::ScopeValue;

namespace {

// Splits on "/" keeping empty levels, so "a//b" never equals "a/b".
std::vector<std::string_view> levels(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto slash = text.find('/', start);
        out.push_back(
            text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// "*" matches any run of characters, "?" one character; both stay within the level.
bool level_match(std::string_view p, std::string_view t) {
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi, ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool levels_match(const std::vector<std::string_view>& p, std::size_t pi,
                  const std::vector<std::string_view>& t, std::size_t ti) {
    if (pi == p.size()) return ti == t.size();
    if (p[pi] == "**") {
        for (std::size_t skip = ti; skip <= t.size(); ++skip) {
            if (levels_match(p, pi + 1, t, skip)) return true;
        }
        return false;
    }
    return ti < t.size() && level_match(p[pi], t[ti]) && levels_match(p, pi + 1, t, ti + 1);
}

bool window_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
        return !label.empty() && glob_match(p, label);
    });
}

void append_scope(CommandScope& out, const config::ResolvedScope& scope) {
    out.allow.insert(out.allow.end(), scope.allow.begin(), scope.allow.end());
    out.deny.insert(out.deny.end(), scope.deny.begin(), scope.deny.end());
}

// Glob metacharacters in a real folder name must match literally.
std::string escape_glob(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']')
            out += '?';
        else
            out += c;
    }
    return out;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    return levels_match(levels(pattern), 0, levels(text), 0);
}

std::expected<CommandScope, std::string> check_command(const config::PermissionTables& tables,
                                                       std::string_view key, const CallSite& site) {
    const std::string refused = std::string(key) + " not allowed by ACL";
    const auto it = tables.allowed_commands.find(std::string(key));
    if (it == tables.allowed_commands.end()) return std::unexpected(refused);

    CommandScope scope;
    bool kept = false;
    for (const config::ResolvedCommand& entry : it->second) {
        if (entry.local_only && !site.local_origin) continue;
        if (!window_matches(entry.window_patterns, site.window_label) &&
            !window_matches(entry.webview_patterns, site.webview_label)) {
            continue;
        }
        kept = true;
        if (entry.scope_id) {
            if (auto s = tables.command_scopes.find(*entry.scope_id);
                s != tables.command_scopes.end()) {
                append_scope(scope, s->second);
            }
        }
    }
    if (!kept) return std::unexpected(refused);

    // The service's global scope: "plugin:<service>|..."
    const std::string_view rest = key.substr(key.find(':') + 1);
    const std::string service(rest.substr(0, rest.find('|')));
    if (auto g = tables.global_scopes.find(service); g != tables.global_scopes.end()) {
        append_scope(scope, g->second);
    }
    return scope;
}

std::optional<fs::path> normalise_path(std::string_view text, FinalLink final_link) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path path(text);
    if (!path.is_absolute()) return std::nullopt;
    // Resolve "." and ".." first, then every link of the part that exists: a link that
    // points outside the scope is judged by where it points.
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    fs::path resolvable(normal);
    fs::path last;
    if (final_link == FinalLink::keep && resolvable.has_parent_path() &&
        resolvable.has_filename()) {
        last = resolvable.filename();
        resolvable = resolvable.parent_path();
    }
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(resolvable, ec);
    if (ec) return std::nullopt;
    resolved = (resolved / last).lexically_normal();
    std::string s = resolved.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

PathScope::PathScope(BaseFolders folders) : folders_(std::move(folders)) {}

std::string PathScope::expand(std::string_view pattern) const {
    static const std::pair<std::string_view, fs::path BaseFolders::*> kVariables[] = {
        {"$APPCACHE", &BaseFolders::app_cache}, {"$APPDATA", &BaseFolders::app_data},
        {"$APPLOG", &BaseFolders::app_log},     {"$APP", &BaseFolders::app},
        {"$DOCUMENT", &BaseFolders::document},  {"$DOWNLOAD", &BaseFolders::download},
    };
    for (const auto& [name, member] : kVariables) {
        if (!pattern.starts_with(name)) continue;
        const std::string_view rest = pattern.substr(name.size());
        if (!rest.empty() && rest.front() != '/') continue;  // "$APP" must not take "$APPDATA"
        const fs::path& base = folders_.*member;
        if (base.empty()) return {};
        auto real = normalise_path(base.string());
        return escape_glob(real ? real->string() : base.string()) + std::string(rest);
    }
    return std::string(pattern);
}

bool PathScope::matches(const ScopeValue& value, const std::string& normalised) const {
    if (value.kind != ScopeValue::Kind::Path) return false;
    const std::string pattern = expand(value.pattern);
    return !pattern.empty() && glob_match(pattern, normalised);
}

std::expected<fs::path, CommandError> PathScope::check(const CommandScope& scope,
                                                       std::string_view path,
                                                       FinalLink final_link) const {
    const CommandError forbidden(ErrorKind::out_of_scope, "forbidden path: " + std::string(path));
    const auto normal = normalise_path(path, final_link);
    if (!normal) return std::unexpected(forbidden);
    const std::string text = normal->string();
    for (const ScopeValue& v : scope.deny) {
        if (matches(v, text)) return std::unexpected(forbidden);
    }
    for (const ScopeValue& v : scope.allow) {
        if (matches(v, text)) return *normal;
    }
    std::lock_guard lock(mutex_);
    for (const std::string& picked : picked_patterns_) {
        if (glob_match(picked, text)) return *normal;
    }
    return std::unexpected(forbidden);
}

void PathScope::grant_picked(const fs::path& path) {
    const auto normal = normalise_path(path.string());
    if (!normal) return;
    std::error_code ec;
    const bool folder = fs::is_directory(*normal, ec);
    std::lock_guard lock(mutex_);
    picked_patterns_.push_back(escape_glob(normal->string()));
    if (folder) picked_patterns_.push_back(escape_glob(normal->string()) + "/**");
}

bool url_allowed(const CommandScope& scope, std::string_view url) {
    // Characters that browsers and servers read differently, and user information in
    // the authority ("https://allowed.host@other.host/"), could smuggle another host.
    if (url.find_first_of(" \t\r\n\\") != std::string_view::npos) return false;
    if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        const std::string_view authority =
            url.substr(scheme_end + 3, url.find_first_of("/?#", scheme_end + 3) - (scheme_end + 3));
        if (authority.find('@') != std::string_view::npos) return false;
    }
    auto hit = [&](const ScopeValue& v) {
        return v.kind == ScopeValue::Kind::Url && level_match(v.pattern, url);
    };
    if (std::any_of(scope.deny.begin(), scope.deny.end(), hit)) return false;
    return std::any_of(scope.allow.begin(), scope.allow.end(), hit);
}

}  // namespace tw::host
