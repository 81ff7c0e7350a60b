/*
 * Turns a location, either a plain path or a file URL, into a path to read and into names taken
 * from it. normalize_source_path runs first, and the two name functions work on its result through
 * last_name. Percent escapes are decoded to raw bytes before utf8_lossy repairs them, while a
 * plain path keeps its bytes unchanged.
 */
#include "stem_engine/location.hpp"

#include <optional>
#include <vector>

namespace stem_engine {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At i: the length of a valid UTF-8 sequence (valid = true), or the length of the
// maximal invalid prefix that one U+FFFD replaces (valid = false; at least one byte).
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence next_sequence(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t length;
    // Only the second byte has a range that depends on the lead byte. E0 and F0 raise the lower
    // bound to refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 does so
    // to stop at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (b0 >= 0xE1 && b0 <= 0xEC)
        length = 3;
    else if (b0 == 0xED) {
        length = 3;
        high = 0x9F;
    } else if (b0 >= 0xEE && b0 <= 0xEF)
        length = 3;
    else if (b0 == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3)
        length = 4;
    else if (b0 == 0xF4) {
        length = 4;
        high = 0x8F;
    } else
        return {1, false};
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) return {k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        // The offending byte is left out of the length, so it is read again as a possible start.
        // For E2 82 41 the result is 2 and invalid, and the 41 survives as "A".
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
    }
    return {length, true};
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Repeated, leading and trailing separators yield no empty parts: "/a//b/" gives "a" and "b". The
// views point into `path`, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        std::size_t start = i;
        while (i < path.size() && !is_separator(path[i])) ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

// The last ordinary component, if any.
std::optional<std::string_view> last_name(std::string_view path) {
    auto parts = components(path);
    std::optional<std::string_view> last;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::string_view part = parts[k];
        if (part == ".") continue;
        // A drive ("C:") at the start is a prefix, not a name.
        bool drive = k == 0 && part.size() == 2 && part[1] == ':' &&
                     ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        last = drive ? std::nullopt : std::optional<std::string_view>(part);
    }
    // A path ending in ".." names no file, but an earlier ".." does no harm: "a/../b" still gives
    // "b".
    if (last && *last == "..") return std::nullopt;
    return last;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        Sequence seq = next_sequence(bytes, i);
        if (seq.valid)
            out.append(bytes.substr(i, seq.length));
        else
            out += "\xEF\xBF\xBD";
        // The length is at least 1 even for invalid input, so the loop always advances.
        i += seq.length;
    }
    return out;
}

std::string decode_file_url_path(std::string_view rest) {
    std::string bytes;
    bytes.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        // Both digits must lie inside the string. A cut-off or malformed escape such as "%4" or
        // "%zz" is kept literally.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        bytes += rest[i++];
    }
    // Repair waits until all bytes are joined because one character can span several escapes:
    // "%C3%A9" becomes C3 A9, a single "é".
    return utf8_lossy(bytes);
}

std::expected<std::string, std::string> normalize_source_path(std::string_view location) {
    if (location.starts_with("file://")) return decode_file_url_path(location.substr(7));
    if (location.starts_with("content://"))
        return std::unexpected("Unsupported file location: " + std::string(location));
    return std::string(location);
}

std::string source_display_name(std::string_view path, std::string_view location) {
    auto name = last_name(path);
    // A path without a name, such as "/", falls back to the location as given.
    return name ? utf8_lossy(*name) : std::string(location);
}

std::string manifest_source_name(std::string_view path) {
    auto name = last_name(path);
    // The repaired text equals the original only when that was valid UTF-8, so a name needing
    // replacement characters is stored as "unknown".
    if (!name || utf8_lossy(*name) != *name) return "unknown";
    return std::string(*name);
}

}  // namespace stem_engine
