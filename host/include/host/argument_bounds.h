#pragma once
// Every string and array a page passes is bounded by the kind of argument it is, before any
// command does work with it: a path is no longer than the system's limit and no deeper than
// folders nest, a list of paths holds a bounded number, a URL is no longer than a browser
// takes, and a payload (a file's bytes, a stored value) no larger than the largest whole
// write. A refusal names the argument and its size, never its text.

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/command.h"

namespace tw::host {

enum class ArgumentKind {
    path,      // a file or folder: "path", "oldPath", "newPath", ...
    location,  // a path or a "file://" URL ("sourcePath"), percent-encoded
    paths,     // a list of paths
    url,
    payload,  // bytes as Base64 or text, byte lists, stored and sent values
    text,     // anything else: names, ids, labels, messages
};

struct ArgumentBound {
    std::size_t max_bytes;  // of one string
    std::size_t max_items;  // of one array
};

// The longest path the system takes (PATH_MAX, with its final NUL).
inline constexpr std::size_t kMaxPathBytes = 4096;
// The deepest a path goes: a file in the deepest folder the host makes (kMaxFolderDepth).
inline constexpr std::size_t kMaxPathLevels = 257;
// The longest command name.
inline constexpr std::size_t kMaxCommandNameBytes = 256;
// The longest argument text the bridge parses: the largest payload, with room for the rest.
inline constexpr std::size_t kMaxArgumentTextBytes = 360u * 1024 * 1024;

// The kind an argument of that name is.
ArgumentKind argument_kind(std::string_view key);
ArgumentBound argument_bound(ArgumentKind kind);

// The first argument (at the top of the call's arguments or in its "options") beyond its
// kind's bound, as the host's argument error; nothing when every argument fits.
std::optional<CommandError> argument_beyond_bounds(const CommandCall& call);

// Why a path of `levels` levels is refused.
std::string path_depth_text(std::size_t levels);

// How many levels a path has ("/a//b/" has two), counted on its text.
std::size_t path_levels(std::string_view path);

// How much of a path a refusal shows: any path a person would type is shown whole.
inline constexpr std::size_t kShownPathBytes = 512;

// A long text cut to its first bytes (never inside a character) with its length, for
// refusals that show what they refused.
std::string shown_text(std::string_view text, std::size_t shown_bytes = 160);

}  // namespace tw::host
