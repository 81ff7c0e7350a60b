/*
 * Answers page requests from files held compressed in one memory block. A request path becomes a
 * short list of candidate names, each looked up through a two-step hash; the first hit is cut out
 * of the block, decompressed and returned with its media type. Lookups only read the table, whose
 * seeds and slots must have been built with the same hash as here.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

namespace tw::config {

std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path) {
    std::uint32_t h = 0x811C9DC5u;
    auto mix_byte = [&h](unsigned char c) {
        h ^= c;
        h *= 0x01000193u;
    };
    // The seed goes in low byte first, by shifts, so the result doesn't depend on the machine's
    // byte order.
    for (int i = 0; i < 4; ++i) mix_byte(static_cast<unsigned char>(seed >> (8 * i)));
    for (unsigned char c : path) mix_byte(c);
    // Final avalanche, so the low bits used for the index depend on every input bit.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    if (entries.empty() || seeds.empty() || slot_entries.empty()) return nullptr;
    // Seed 0 picks the bucket, whose own seed then picks the slot: with 4 seeds, a hash of 10
    // gives bucket 2, and seeds[2] rehashes the path.
    const std::uint32_t bucket = asset_path_hash(0, path) % seeds.size();
    const std::uint32_t slot = asset_path_hash(seeds[bucket], path) % slot_entries.size();
    const std::int32_t index = slot_entries[slot];
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
    const AssetEntry& entry = entries[static_cast<std::size_t>(index)];
    // An unknown path can also land on a filled slot, so the stored path decides.
    return entry.path == path ? &entry : nullptr;
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t expected_size) {
    std::string out(expected_size, '\0');
    std::size_t decoded = expected_size;
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // `decoded` enters as the room available and returns as the bytes written; a shorter result is
    // refused too.
    if (BrotliDecoderDecompress(size, data, &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != expected_size) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> AssetTable::read(std::string_view path) const {
    const AssetEntry* entry = find(path);
    if (!entry || std::size_t{entry->offset} + entry->compressed_size > blob_size)
        return std::nullopt;
    return brotli_decompress(blob + entry->offset, entry->compressed_size, entry->size);
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view page) const {
    std::vector<std::string> out(script_hashes.begin(), script_hashes.end());
    if (auto it = page_script_hashes.find(std::string(page)); it != page_script_hashes.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

std::optional<AssetResponse> resolve_asset(const AssetTable& table, std::string_view request_path) {
    std::string path(request_path.empty() ? "/" : request_path);
    if (path.front() != '/') path.insert(path.begin(), '/');
    // "/about" tries "/about", "/about.html", "/about/index.html", then "/index.html".
    const std::string candidates[] = {path, path + ".html", path + "/index.html", "/index.html"};
    for (const std::string& candidate : candidates) {
        if (!table.find(candidate)) continue;
        auto body = table.read(candidate);
        // An entry that is found but unreadable ends the search instead of falling through to
        // another page.
        if (!body) return std::nullopt;
        std::string mime = asset_mime_type(candidate, *body);
        return AssetResponse{candidate, std::move(mime), std::move(*body)};
    }
    return std::nullopt;
}

}  // namespace tw::config
