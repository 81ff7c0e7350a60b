/*
 * Names the media type of an asset from its path and bytes. A known path extension wins and the
 * bytes are then never looked at; otherwise the leading bytes are compared with known signatures,
 * and what matches nothing is plain octets.
 */
#include <array>
#include <utility>

#include "config/asset_table.h"

namespace tw::config {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with(std::string_view bytes, std::string_view magic) {
    // substr clamps to the text's end, so bytes shorter than the magic compare unequal.
    return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

std::string asset_mime_type(std::string_view path, std::string_view bytes) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> by_extension{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".txt", "text/plain"},
    }};
    for (const auto& [extension, mime] : by_extension) {
        if (ends_with(path, extension)) return std::string(mime);
    }
    // Signatures holding zero bytes need their explicit length: built from a plain literal, the
    // view would end at the first zero, and an empty magic matches everything.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> by_signature{{
        {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {"\xff\xd8\xff", "image/jpeg"},
        {"GIF8", "image/gif"},
        {"wOF2", "font/woff2"},
        {"wOFF", "font/woff"},
        {"OTTO", "font/otf"},
        {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
        {"true", "font/ttf"},
        {std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    }};
    for (const auto& [magic, mime] : by_signature) {
        if (starts_with(bytes, magic)) return std::string(mime);
    }
    // Bytes 4 to 7 hold the RIFF size, so the format name is read at 8.
    if (starts_with(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    return "application/octet-stream";
}

}  // namespace tw::config
