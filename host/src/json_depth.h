#pragma once
// How deeply a JSON text nests, judged on the text itself: copying, comparing and
// writing a parsed value recurse once per level, so a page could otherwise exhaust
// the stack with a few hundred kilobytes of brackets.

#include <cstddef>
#include <string_view>

namespace tw::host {

// Arguments nest at most this deep; no command needs more than a handful of levels.
inline constexpr std::size_t kMaxArgumentDepth = 256;

// True when arrays and objects in `json` nest deeper than `limit`. Brackets inside
// strings do not count.
inline bool nested_deeper_than(std::string_view json, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace tw::host
