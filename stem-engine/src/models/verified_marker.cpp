/*
 * Stores and checks the proof that a model file was verified earlier. Writing records the size,
 * hash and current modification time; reading parses those lines back, and matching compares them
 * with the file as it is now. A marker that cannot be parsed counts as absent or fails to match,
 * so the caller falls back to a full check. The line order must stay the same in the writer and
 * the reader.
 */
#include "models/verified_marker.hpp"

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "models/file_ops.hpp"
#include "stem_engine/location.hpp"

namespace stem_engine {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// An unsigned decimal number (a leading "+" accepted) that fits below `max`.
std::optional<u128> parse_unsigned(std::string_view text, u128 max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    u128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so `value` cannot wrap; `max` itself is accepted. For max
        // 4294967295 and value 429496729, digit 5 passes because 4294967290 / 10 is 429496729,
        // while digit 6 gives 429496728 and is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string u128_to_decimal(u128 value) {
    // The loop below would give an empty string for zero.
    if (value == 0) return "0";
    std::string digits;
    while (value > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return digits;
}

std::filesystem::path verified_marker_path(const std::filesystem::path& model_path) {
    return with_suffix(model_path, ".verified");
}

std::optional<u128> file_modified_nanos(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // A time before the epoch would wrap to a huge number in the unsigned type.
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<u128>(info.st_mtim.tv_sec) * 1'000'000'000u +
           static_cast<u128>(info.st_mtim.tv_nsec);
}

std::optional<VerifiedMarker> read_verified_marker(const std::filesystem::path& model_path) {
    std::ifstream in(verified_marker_path(model_path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    const std::string text = buffer.str();
    if (utf8_lossy(text) != text) return std::nullopt;  // not UTF-8

    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (lines.size() < 4 && !rest.empty()) {
        const auto end = rest.find('\n');
        // Trimming also removes the "\r" of a CRLF line end. Anything after the fourth line is
        // ignored.
        lines.push_back(trim(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (lines.empty() || lines[0].empty()) return std::nullopt;

    VerifiedMarker marker;
    const auto version = parse_unsigned(lines[0], std::numeric_limits<std::uint32_t>::max());
    if (!version) {
        // The version stays 0 and `mtime` empty, and either one makes the match fail.
        marker.sha256 = std::string(lines[0]);  // an old bare-hash marker; never matches
        return marker;
    }
    marker.version = static_cast<std::uint32_t>(*version);
    if (lines.size() < 2) return std::nullopt;
    const auto size = parse_unsigned(lines[1], std::numeric_limits<std::uint64_t>::max());
    if (!size) return std::nullopt;
    marker.size = static_cast<std::uint64_t>(*size);
    if (lines.size() < 3) return std::nullopt;
    marker.sha256 = std::string(lines[2]);
    // A missing or malformed fourth line leaves `mtime` empty; the marker is still returned but
    // cannot match.
    if (lines.size() >= 4) marker.mtime = parse_unsigned(lines[3], ~static_cast<u128>(0));
    return marker;
}

void write_verified_marker(const std::filesystem::path& model_path, std::uint64_t size,
                           const std::string& sha256) {
    const u128 mtime = file_modified_nanos(model_path).value_or(0);
    std::ofstream out(verified_marker_path(model_path), std::ios::binary | std::ios::trunc);
    out << kVerifiedMarkerVersion << '\n'
        << size << '\n'
        << sha256 << '\n'
        << u128_to_decimal(mtime) << '\n';
}

bool verified_marker_matches(const VerifiedMarker& marker, const std::filesystem::path& model_path,
                             std::uint64_t size) {
    if (marker.version != kVerifiedMarkerVersion || marker.size != size || !marker.mtime)
        return false;
    const auto now = file_modified_nanos(model_path);
    // Compares for equality, not order, so a file replaced by one with an older time is checked
    // again too.
    return now && *now == *marker.mtime;
}

}  // namespace stem_engine
