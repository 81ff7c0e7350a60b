#pragma once
// The web UI compiled into the program: every file brotli-compressed on its own,
// found by a perfect-hash index over the paths.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::config {

struct AssetEntry {
    std::string_view path;  // from the site root, with a leading "/"
    std::uint32_t offset;   // of the brotli stream in the blob
    std::uint32_t compressed_size;
    std::uint32_t size;  // once decompressed
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const std::uint32_t> seeds;             // one per bucket of the first hash
    std::span<const std::int32_t> slot_entries;       // slot -> entry index, -1 when empty
    std::span<const std::string_view> script_hashes;  // for every page, in path order
    std::map<std::string, std::vector<std::string>> page_script_hashes;
    const unsigned char* blob = nullptr;
    std::size_t blob_size = 0;

    // The entry stored under exactly this path, if any.
    const AssetEntry* find(std::string_view path) const;
    // The decompressed bytes of a path, if the table holds it.
    std::optional<std::string> read(std::string_view path) const;
    // The table's script hashes followed by the page's own.
    std::vector<std::string> csp_hashes(std::string_view page) const;
};

// A served response: the file that answered the request and its media type.
struct AssetResponse {
    std::string path;  // the entry that answered (after the fallbacks)
    std::string mime;
    std::string body;
};

// Looks a request path up with the page fallbacks: the path, path + ".html",
// path + "/index.html", then "/index.html". Nothing when even the page is missing.
std::optional<AssetResponse> resolve_asset(const AssetTable& table, std::string_view request_path);

// The media type for a file: by extension for the text types, by content signature
// for pictures and fonts, "application/octet-stream" when nothing is recognised.
std::string asset_mime_type(std::string_view path, std::string_view bytes);

// Hash used by the generated index (FNV-1a with a seed).
std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path);

// Decompresses one brotli stream of known size.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size);

// The table generated from the built UI (linked in only by the program).
const AssetTable& embedded_asset_table();

}  // namespace tw::config
