/*
 * Decides what a page's call may reach: first whether its window may run the command at all, then
 * which paths and addresses the command may touch. check_command gathers allow and deny patterns
 * into a CommandScope; PathScope::check_granted normalises a path and tests it against that scope,
 * and url_allowed tests addresses. Deny patterns are tested before allow patterns, and what
 * nothing grants is refused. PathScope also holds picked paths and temporaries, granted at run
 * time and guarded by one mutex. Paths are compared after their links are resolved, so base
 * folders are resolved the same way before matching.
 */
#include "host/permissions.h"

#include <algorithm>
#include <system_error>

#include "host/argument_bounds.h"
#include "host/write_journal.h"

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
        // A leading slash gives an empty first level, "/a" becoming "" and "a", so an absolute
        // pattern never matches a relative text by accident.
        out.push_back(
            text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// "*" matches any run of characters, "?" one character; both stay within the level. A
// backslash makes the character after it match only itself.
bool level_match(std::string_view p, std::string_view t) {
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        const bool escaped = pi + 1 < p.size() && p[pi] == '\\';
        if (escaped && p[pi + 1] == t[ti]) {
            pi += 2, ++ti;
        } else if (!escaped && pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi, ++ti;
        } else if (!escaped && pi < p.size() && p[pi] == '*') {
            // Remembers the star and where its run starts; the run is empty at first and grows by
            // one character on each later mismatch. With "a*b" and "axbyb" the first "b" is tried,
            // fails at "y", and the run grows to "xby" so that the last "b" matches.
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
    // Once the text is used up, only stars may be left in the pattern, as they match an empty run.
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

// Whether the pattern matches the text or something below it.
bool matches_at_or_below(const std::vector<std::string_view>& p, std::size_t pi,
                         const std::vector<std::string_view>& t, std::size_t ti) {
    // The text ran out while the levels still agreed, so the pattern names the text or something
    // inside it: "/a/b/key" counts for "/a". In the opposite case, "/a" for the text "/a/b", the
    // pattern ends first and the answer is false.
    if (ti == t.size()) return true;
    if (pi == p.size()) return false;
    if (p[pi] == "**") return true;
    return level_match(p[pi], t[ti]) && matches_at_or_below(p, pi + 1, t, ti + 1);
}

constexpr std::string_view kAnyDepth = "/**";

// A pattern "<folder>/**" grants that folder and all below it; the folder part, when it
// has one.
std::optional<std::string_view> whole_folder_of(std::string_view pattern) {
    if (!pattern.ends_with(kAnyDepth) || pattern.size() == kAnyDepth.size()) return std::nullopt;
    return pattern.substr(0, pattern.size() - kAnyDepth.size());
}

bool is_at_or_below(std::string_view text, std::string_view folder) {
    if (text == folder) return true;
    // The root already ends in the slash that the general test below looks for after the folder.
    // That test keeps "/a/bc" from counting as below "/a/b".
    if (folder == "/") return text.starts_with('/');
    return text.size() > folder.size() && text.starts_with(folder) && text[folder.size()] == '/';
}

// At most `bytes` of a name's start, never cutting a character in two.
std::string_view name_start(std::string_view name, std::size_t bytes) {
    // Past this line name[bytes] exists, so the loop may read it. It steps back over UTF-8
    // continuation bytes: for a limit of 40 and a two-byte letter at 39 and 40, the result is 39
    // bytes long.
    if (name.size() <= bytes) return name;
    while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) --bytes;
    return name.substr(0, bytes);
}

// The first name of a path longer than a file system holds.
std::optional<std::string_view> overlong_name(std::string_view path) {
    for (const std::string_view level : levels(path))
        if (level.size() > kMaxNameBytes) return level;
    return std::nullopt;
}

// An empty label matches no pattern, not even "*", so a call site without a label is not let in by
// a wildcard.
bool window_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
        return !label.empty() && glob_match(p, label);
    });
}

void append_scope(CommandScope& out, const config::ResolvedScope& scope) {
    out.allow.insert(out.allow.end(), scope.allow.begin(), scope.allow.end());
    out.deny.insert(out.deny.end(), scope.deny.begin(), scope.deny.end());
}

// A real folder's name in a pattern matches only itself, whatever characters it holds.
std::string escape_glob(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    return levels_match(levels(pattern), 0, levels(text), 0);
}

// Refuses by default: a key without an entry, or whose entries all fail for this call site, gets
// the same text. The scopes of all entries that apply are merged, so a deny from one of them also
// limits what another allows.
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
        // Set apart from the scope, because an entry without a scope still permits the command.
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
    // For "plugin:fs|read" rest is "fs|read" and the service "fs". A key without a colon is kept
    // from its start, since npos + 1 wraps to 0, and one without a bar is used to its end.
    const std::string service(rest.substr(0, rest.find('|')));
    if (auto g = tables.global_scopes.find(service); g != tables.global_scopes.end()) {
        append_scope(scope, g->second);
    }
    return scope;
}

std::optional<fs::path> normalise_path(std::string_view text, FinalLink final_link) {
    // An embedded zero byte is refused because system calls would end the path there, and so use
    // another path than the one judged.
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path path(text);
    if (!path.is_absolute()) return std::nullopt;
    // Resolve "." and ".." first, then every link of the part that exists: a link that
    // points outside the scope is judged by where it points.
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    fs::path resolvable(normal);
    fs::path last;
    // With FinalLink::keep the last name is set aside, so that a call on a link itself is judged
    // by where the link lies, not by where it points. Links in the folders above it are still
    // resolved.
    if (final_link == FinalLink::keep && resolvable.has_parent_path() &&
        resolvable.has_filename()) {
        last = resolvable.filename();
        resolvable = resolvable.parent_path();
    }
    std::error_code ec;
    // The part that does not exist yet is kept as written, so a file about to be created can be
    // judged too.
    fs::path resolved = fs::weakly_canonical(resolvable, ec);
    if (ec) return std::nullopt;
    // When no name was set aside, last is empty and the join ends in a slash, which the loop below
    // takes off.
    resolved = (resolved / last).lexically_normal();
    std::string s = resolved.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

PathScope::PathScope(BaseFolders folders) : folders_(std::move(folders)) {}

// Puts the real folder in place of a leading variable. An empty result means that folder is not
// set, and callers must skip the pattern; base_folder is then left unwritten. A pattern without a
// variable is returned as it is, with "/" as its base.
std::string PathScope::expand(std::string_view pattern, fs::path* base_folder) const {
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
        // Resolved like the paths it will be compared with; otherwise a base folder reached
        // through a link would never match. If that fails, the folder is used as configured.
        auto real = normalise_path(base.string());
        if (base_folder) *base_folder = real ? *real : base;
        return escape_glob(real ? real->string() : base.string()) + std::string(rest);
    }
    if (base_folder) *base_folder = "/";
    return std::string(pattern);
}

// Whether the scope grants the path, and with `use.whole_subtree` all below it: a pattern
// grants a subtree only as "<folder>/**" at or above it, a deny pattern refuses a subtree it
// could match anywhere in, and a picked folder grants itself and all below it.
std::optional<fs::path> PathScope::allows(const CommandScope& scope, const std::string& normalised,
                                          PathUse use) const {
    const auto text = levels(normalised);
    // Runs before every kind of grant, so a deny pattern also overrules picked paths and
    // temporaries.
    for (const ScopeValue& v : scope.deny) {
        if (v.kind != ScopeValue::Kind::Path) continue;
        const std::string pattern = expand(v.pattern);
        if (pattern.empty()) continue;
        if (use.whole_subtree ? matches_at_or_below(levels(pattern), 0, text, 0)
                              : glob_match(pattern, normalised))
            return std::nullopt;
    }
    for (const ScopeValue& v : scope.allow) {
        if (v.kind != ScopeValue::Kind::Path) continue;
        fs::path base;
        const std::string pattern = expand(v.pattern, &base);
        if (pattern.empty() || (use.whole_subtree && !whole_folder_of(pattern))) continue;
        // Opened beneath the base folder the pattern names, or beneath the path's own folder
        // when the pattern is the base folder itself.
        if (glob_match(pattern, normalised))
            return is_at_or_below(normalised, base.string()) ? base : fs::path("/");
    }
    // Only the run-time grants need the lock. A picked file grants just itself and is opened
    // beneath its parent; a picked folder is its own root.
    std::lock_guard lock(mutex_);
    for (const Picked& picked : picked_) {
        if (picked.folder ? is_at_or_below(normalised, picked.path)
                          : !use.whole_subtree && normalised == picked.path)
            return picked.folder ? fs::path(picked.path) : fs::path(picked.path).parent_path();
    }
    if (!use.whole_subtree &&
        std::find(temporaries_.begin(), temporaries_.end(), normalised) != temporaries_.end())
        return fs::path(normalised).parent_path();
    return std::nullopt;
}

bool PathScope::is_granted_folder(const CommandScope& scope, const std::string& normalised) const {
    for (const ScopeValue& v : scope.allow) {
        if (v.kind != ScopeValue::Kind::Path) continue;
        const std::string pattern = expand(v.pattern);
        const auto folder = whole_folder_of(pattern);
        if (folder && glob_match(*folder, normalised)) return true;
    }
    std::lock_guard lock(mutex_);
    return std::any_of(picked_.begin(), picked_.end(), [&](const Picked& picked) {
        return picked.folder && picked.path == normalised;
    });
}

std::expected<fs::path, CommandError> PathScope::check(const CommandScope& scope,
                                                       std::string_view path, PathUse use) const {
    auto granted = check_granted(scope, path, use);
    if (!granted) return std::unexpected(granted.error());
    return std::move(granted->path);
}

std::expected<GrantedPath, CommandError> PathScope::check_granted(const CommandScope& scope,
                                                                  std::string_view path,
                                                                  PathUse use) const {
    // Refused on its text, before anything is split, resolved or echoed.
    if (path.size() > kMaxPathBytes || path_levels(path) > kMaxPathLevels) {
        return std::unexpected(CommandError(
            ErrorKind::too_large,
            (path.size() > kMaxPathBytes
                 ? "the path is " + std::to_string(path.size()) +
                       " bytes long, and a path holds at most " + std::to_string(kMaxPathBytes)
                 : path_depth_text(path_levels(path))) +
                ": " + shown_text(path, kShownPathBytes)));
    }
    // Shows at most 40 bytes of the name itself, followed by its real length.
    if (const auto name = overlong_name(path)) {
        return std::unexpected(CommandError(
            ErrorKind::malformed, "the name \"" + std::string(name_start(*name, 40)) + "…\" is " +
                                      std::to_string(name->size()) + " bytes long, and a name " +
                                      "holds at most " + std::to_string(kMaxNameBytes) + ": " +
                                      shown_text(path, kShownPathBytes)));
    }
    const std::string forbidden = "forbidden path: " + shown_text(path, kShownPathBytes);
    const auto normal = normalise_path(path, use.final_link);
    if (!normal) return std::unexpected(CommandError(ErrorKind::out_of_scope, forbidden));
    const std::string text = normal->string();
    // Asks for the path alone first. This separates a path that is refused outright from one
    // refused only for what lies below it, which gets its own text further down, and it supplies
    // the root to open beneath.
    auto root = allows(scope, text, {.final_link = use.final_link});
    if (!root) return std::unexpected(CommandError(ErrorKind::out_of_scope, forbidden));
    if (use.whole_subtree && !allows(scope, text, use)) {
        return std::unexpected(CommandError(
            ErrorKind::out_of_scope,
            forbidden +
                " (the call reaches everything inside it, and not all of that may be used)"));
    }
    // Taking away the top folder of a grant would leave the grant without its folder, or let
    // something else take its place.
    if (use.goes_away && is_granted_folder(scope, text)) {
        return std::unexpected(CommandError(
            ErrorKind::out_of_scope,
            forbidden + " (a folder granted as a whole is never removed, moved or replaced)"));
    }
    return GrantedPath{*normal, std::move(*root)};
}

bool PathScope::may_hold_temporary(const CommandScope& scope, const fs::path& target) const {
    // Any six characters stand for the suffix: the scope judges names, not their letters.
    if (allows(scope, temporary_beside(target, "aaaaaa").string(), {})) return true;
    // A picked file does not grant its neighbours, so the pick of the target answers for the
    // temporary. The lock is taken only now because allows takes the same mutex. Paths are
    // compared as text, so the target must be normalised.
    std::lock_guard lock(mutex_);
    return std::any_of(picked_.begin(), picked_.end(),
                       [&](const Picked& picked) { return picked.path == target.string(); });
}

void PathScope::grant_picked(const fs::path& path) {
    const auto normal = normalise_path(path.string());
    if (!normal) return;
    std::error_code ec;
    // Fixed at the time of the pick: a path that does not exist yet, or cannot be examined, counts
    // as a file and grants only itself. The disk is read before the lock is taken.
    const bool folder = fs::is_directory(*normal, ec);
    std::lock_guard lock(mutex_);
    picked_.push_back({normal->string(), folder});
}

void PathScope::grant_temporary(const fs::path& path) {
    std::lock_guard lock(mutex_);
    // Stored as given, while allows compares with normalised text, so the caller must pass a
    // normalised path, and the same text again to revoke it.
    temporaries_.push_back(path.string());
}

std::vector<fs::path> PathScope::drop_page_grants() {
    std::lock_guard lock(mutex_);
    picked_.clear();
    // Copied out before clearing, as the caller has no other way here to learn which temporaries
    // were still granted.
    std::vector<fs::path> out(temporaries_.begin(), temporaries_.end());
    temporaries_.clear();
    return out;
}

void PathScope::revoke_temporary(const fs::path& path) {
    std::lock_guard lock(mutex_);
    std::erase(temporaries_, path.string());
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
