// Bounds of the page's arguments by kind, checked before any command runs.

#include "host/argument_bounds.h"

#include <array>
#include <utility>

namespace tw::host {
namespace {

// Keys match exactly, including their case; a key missing from this table is treated as `text`. A
// new path argument must be listed here, or its depth is not checked.
constexpr std::pair<std::string_view, ArgumentKind> kKinds[] = {
    {"path", ArgumentKind::path},
    {"oldPath", ArgumentKind::path},
    {"newPath", ArgumentKind::path},
    {"fromPath", ArgumentKind::path},
    {"toPath", ArgumentKind::path},
    {"filepath", ArgumentKind::path},
    {"defaultPath", ArgumentKind::path},
    {"sourcePath", ArgumentKind::location},
    {"paths", ArgumentKind::paths},
    {"url", ArgumentKind::url},
    {"data", ArgumentKind::payload},
    {"body", ArgumentKind::payload},
    {"value", ArgumentKind::payload},
    {"payload", ArgumentKind::payload},
    {"clientConfig", ArgumentKind::payload},
};

std::string size_text(std::size_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Above a size limit: the host's argument error, of kind too_large.
CommandError too_large(const CommandCall& call, std::string_view key, std::string_view detail) {
    CommandError error = invalid_args_error(call.name, key, detail);
    error.kind = ErrorKind::too_large;
    return error;
}

// Measures strings and lists only; numbers, booleans, null and objects pass. Returns the refusal,
// or nothing when the value is within its bounds.
std::optional<CommandError> beyond(const CommandCall& call, std::string_view key,
                                   const Json& value) {
    // Takes the part after the last dot: "options.defaultPath" has it at 7, so the kind is looked
    // up for "defaultPath". Without a dot, rfind gives npos, and npos + 1 wraps to 0, which keeps
    // the whole key.
    const ArgumentKind kind = argument_kind(key.substr(key.rfind('.') + 1));
    const ArgumentBound bound = argument_bound(kind);
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > bound.max_bytes)
            return too_large(call, key,
                             "it is " + size_text(text.size()) + " long, and " +
                                 (kind == ArgumentKind::path ? "a path" : "it") +
                                 " may be at most " + size_text(bound.max_bytes));
        // Depth is checked for `path` alone; a `location` or `url` is bounded by its length only.
        if (kind == ArgumentKind::path && path_levels(text) > kMaxPathLevels)
            return too_large(call, key, path_depth_text(path_levels(text)));
        return std::nullopt;
    }
    if (!value.is_array()) return std::nullopt;
    // Kinds that expect a single string have max_items 0, so any list with something in it is
    // refused for them, while an empty one passes.
    if (value.size() > bound.max_items)
        return too_large(call, key,
                         "it holds " + std::to_string(value.size()) +
                             " items, and it may hold at most " + std::to_string(bound.max_items));
    // A list of paths: each is a path. Other lists are bounded by their whole payload.
    if (kind == ArgumentKind::paths)
        for (const Json& item : value)
            if (auto refused = beyond(call, "path", item)) {
                // The item was checked under the key "path" to get the path rules, so the message
                // names `path`, six characters with its backticks, and the real key is put in its
                // place. This relies on invalid_args_error writing the key in backticks: if the
                // text were not found, replace would throw.
                refused->message.replace(refused->message.find("`path`"), 6,
                                         "`" + std::string(key) + "`");
                return refused;
            }
    return std::nullopt;
}

}  // namespace

ArgumentKind argument_kind(std::string_view key) {
    for (const auto& [name, kind] : kKinds)
        if (name == key) return kind;
    return ArgumentKind::text;
}

// The first number bounds the bytes of a string, the second the items of a list. Plain text, for
// example, may have 1,048,576 bytes or 65,536 items.
ArgumentBound argument_bound(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::path:
            return {kMaxPathBytes, 0};
        case ArgumentKind::location:
            return {3 * kMaxPathBytes, 0};  // every byte of a path written as %XX
        case ArgumentKind::paths:
            return {kMaxPathBytes, 100'000};
        case ArgumentKind::url:
            return {2 * 1024 * 1024, 0};  // what a browser takes
        case ArgumentKind::payload:
            return {kMaxArgumentTextBytes, 16u * 1024 * 1024};
        case ArgumentKind::text:
            return {1024 * 1024, 65'536};
    }
    // Reached only by a value outside the enum; the zero bounds then refuse every string and list
    // that is not empty.
    return {0, 0};
}

// Stops at the first argument out of bounds. Arguments that are not a JSON object have no keys to
// check and pass.
std::optional<CommandError> argument_beyond_bounds(const CommandCall& call) {
    if (!call.args.is_object()) return std::nullopt;
    for (const auto& [key, value] : call.args.items()) {
        // `options` is opened one level deep, and its members are reported as "options.name".
        // Objects further down are not entered. An `options` that is no object is measured like
        // any other argument.
        if (key == "options" && value.is_object()) {
            for (const auto& [option, inner] : value.items())
                if (auto refused = beyond(call, "options." + option, inner)) return refused;
            continue;
        }
        if (auto refused = beyond(call, key, value)) return refused;
    }
    return std::nullopt;
}

std::string path_depth_text(std::size_t levels) {
    return "folders nest at most " + std::to_string(kMaxPathLevels - 1) +
           " levels deep, and this path is " + std::to_string(levels) + " levels deep";
}

// Counts the names between slashes, so repeated, leading and trailing slashes add nothing:
// "/a//b/" has 2 levels, "/" and the empty path have 0. Only '/' separates, and "." or ".." count
// as names.
std::size_t path_levels(std::string_view path) {
    std::size_t levels = 0;
    bool in_name = false;
    for (const char c : path) {
        if (c == '/') {
            in_name = false;
        } else if (!in_name) {
            in_name = true;
            ++levels;
        }
    }
    return levels;
}

std::string shown_text(std::string_view text, std::size_t shown_bytes) {
    if (text.size() <= shown_bytes) return std::string(text);
    // Steps back while the first byte to be cut off is a UTF-8 continuation byte, so no character
    // is split. For "aé b" and 2 shown bytes, index 2 is the second byte of "é", so the cut moves
    // to 1 and the result is "a… (5 bytes)". The suffix comes on top of shown_bytes.
    std::size_t cut = shown_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "… (" + size_text(text.size()) + ")";
}

}  // namespace tw::host
