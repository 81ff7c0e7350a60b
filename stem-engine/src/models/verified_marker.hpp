#pragma once
// The verification marker "<model file>.verified": four lines (version 4, size, SHA-256,
// modification time in nanoseconds) that let a status read trust an unchanged file
// without hashing it again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace stem_engine {

using u128 = unsigned __int128;

inline constexpr std::uint32_t kVerifiedMarkerVersion = 4;

struct VerifiedMarker {
    std::uint32_t version = 0;
    std::uint64_t size = 0;
    std::string sha256;
    std::optional<u128> mtime;
};

std::filesystem::path verified_marker_path(const std::filesystem::path& model_path);

// Modification time in nanoseconds since the Unix epoch; none when unreadable or earlier.
std::optional<u128> file_modified_nanos(const std::filesystem::path& path);

std::optional<VerifiedMarker> read_verified_marker(const std::filesystem::path& model_path);
// Writes version, size, sha256 and the file's current modification time; failures ignored.
void write_verified_marker(const std::filesystem::path& model_path, std::uint64_t size,
                           const std::string& sha256);
bool verified_marker_matches(const VerifiedMarker& marker, const std::filesystem::path& model_path,
                             std::uint64_t size);

std::string u128_to_decimal(u128 value);

}  // namespace stem_engine
