#pragma once
// Whole-file checks of a model file: hashing, the ONNX first byte, the catalogue ONNX
// match, the structure walk of a weight file, and putting back a model left aside by an
// interrupted install.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "stem_engine/model_commands.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

using stem_models::CatalogueEntry;

inline constexpr std::string_view kUnreadableFile = "The selected file could not be read";
// The refusal of a file that is no pack, with what to choose instead: the catalogue's pack
// files by name ("... Choose the pack file itself: a.onnx, b.bin or c.bin."), or, with none,
// "... Check you chose the right .bin file."
inline constexpr std::string_view kNotAPack = "This file isn't a splitter pack I can read.";
std::string not_a_pack_text(std::span<const CatalogueEntry> catalogue);
inline constexpr std::string_view kDamagedPack =
    "This splitter pack file looks incomplete or damaged. Get a fresh copy and try again.";
inline constexpr std::string_view kNotCatalogueOnnx =
    "This ONNX file is not one of the catalogue models.  Stem Splitter only runs the exact ONNX "
    "export it was "
    "tested with; download it from the app or import that file.";

inline constexpr std::uint32_t kMagicLegacy = 0x646D6333;
inline constexpr std::uint32_t kMagicFourStems = 0x646D6334;
inline constexpr std::uint32_t kMagicSixStems = 0x646D6336;

enum class GgmlLayout { four_stems, six_stems, legacy };

// The stem count of a layout; 0 for the legacy one.
std::uint64_t layout_stem_count(GgmlLayout layout);

struct OnnxMatch {
    std::string sha256;  // lower case
    const CatalogueEntry* entry = nullptr;
};

using ModelInspection = std::variant<GgmlLayout, OnnxMatch>;

std::filesystem::path model_file_path(const std::filesystem::path& models_dir,
                                      const CatalogueEntry& entry);

// 64 lower-case hex digits, read in 1 MiB pieces; or "Failed to open/read '{path}': {e}".
std::expected<std::string, std::string> hash_model_file(const std::filesystem::path& path);

// The first four bytes as a little-endian magic; none when the file is shorter or unreadable.
std::optional<std::uint32_t> read_magic(const std::filesystem::path& path);

// True when the file's first byte is 0x08.
bool looks_like_onnx(const std::filesystem::path& path);

// The file's SHA-256 when it is `entry`'s ONNX file; `not_a_pack` when it is not, `io` when
// it cannot be read.
std::expected<std::string, ModelError> match_onnx_catalogue_file(const std::filesystem::path& path,
                                                                 const CatalogueEntry& entry);

// What the file is: a weight file of a layout or a catalogue ONNX file; refused as `io`
// (unreadable), `not_a_pack` or `damaged` (cut short).
std::expected<ModelInspection, ModelError> inspect_model_file(
    const std::filesystem::path& path, std::span<const CatalogueEntry> catalogue);

// When the model file is missing and "<file>.bak" is a file, renames the backup back.
void recover_interrupted_import(const std::filesystem::path& model_path);

}  // namespace stem_engine
