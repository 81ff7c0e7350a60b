#pragma once
// Locations the UI sends (plain paths or "file://" URLs) turned into file paths, and the
// display name of a source.

#include <expected>
#include <string>
#include <string_view>

namespace stem_engine {

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Percent-decodes the bytes after "file://"; "%" without two hex digits stays as it is.
std::string decode_file_url_path(std::string_view url_rest);

// "file://..." decoded, "content://..." refused, anything else unchanged.
std::expected<std::string, std::string> normalize_source_path(std::string_view location);

// The last ordinary component of the path (separators "\" and "/"; trailing separators
// and "." ignored); the location itself when there is none (empty path, a root or drive,
// a last component "..").
std::string source_display_name(std::string_view path, std::string_view location);

// The last component for a job's manifest; "unknown" when there is none or it is not UTF-8.
std::string manifest_source_name(std::string_view path);

}  // namespace stem_engine
