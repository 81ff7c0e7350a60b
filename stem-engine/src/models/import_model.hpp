#pragma once
// The blocking body of a pack import: stage a copy as ".pending-import.bin", inspect and
// hash it, and swap it into the slot that fits it, keeping the previous pack as
// "<file>.bak" until the new one is in place.

#include <expected>
#include <filesystem>
#include <string>

#include "models/model_status.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/model_setup.hpp"

namespace stem_engine {

inline constexpr std::string_view kStagingFileName = ".pending-import.bin";
inline constexpr std::uint64_t kInstallSpaceMargin = 33'554'432;

// Tests may fail one step of the swap to see what is left behind.
struct ImportFaults {
    bool fail_move_into_place = false;
    bool fail_restore = false;
};

std::expected<StemsModelStatus, ModelError> import_model_file(
    const std::filesystem::path& source, const std::filesystem::path& models_dir,
    const StemEngine& engine, const ModelSetup& setup, const ImportFaults& faults = {});

// The blocking body of a pack delete: the pack and its marker go, the rest stays.
std::expected<StemsModelStatus, ModelError> delete_model_files(
    const std::filesystem::path& pack_path, const StemEngine& engine, const CatalogueEntry& entry,
    const ModelSetup& setup);

// "N" of "NMB": bytes / 1,000,000 rounded up.
std::uint64_t megabytes_rounded_up(std::uint64_t bytes);

}  // namespace stem_engine
