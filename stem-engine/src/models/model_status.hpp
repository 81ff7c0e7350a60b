#pragma once
// The report on every catalogue model's file ("present", "absent", "corrupt",
// "unsupported") and the install check a separation makes before it starts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "stem_engine/engine.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

using stem_models::CatalogueEntry;

struct StemsModelEntry {
    std::string name;
    std::string state;
    stem_models::ModelFormat format = stem_models::ModelFormat::ggml;
    std::uint64_t size_bytes = 0;
    std::uint64_t expected_size_bytes = 0;
    const stem_models::Model* catalogue = nullptr;
    bool matches_catalogue = false;
    std::uint64_t stem_count = 0;
    std::string path;
};

struct StemsModelStatus {
    std::vector<StemsModelEntry> models;
    bool sidecar_available = false;
};

// Whether this engine can run the format (its backend decides; without one only ggml).
bool engine_supports_format(const StemEngine& engine, stem_models::ModelFormat format);

// One model's entry; takes models_lock for its whole run and may restore "<file>.bak"
// and write the marker.
StemsModelEntry model_status(const StemEngine& engine, const CatalogueEntry& entry,
                             const std::filesystem::path& path,
                             std::span<const CatalogueEntry> catalogue);

StemsModelStatus catalogue_model_statuses(const StemEngine& engine,
                                          std::span<const CatalogueEntry> catalogue);

nlohmann::ordered_json model_status_to_json(const StemsModelStatus& status);
// Compact JSON text: {"models":[...],"sidecar_available":...}.
std::string serialize_model_status(const StemsModelStatus& status);

struct InstalledModel {
    const CatalogueEntry* entry = nullptr;
    std::filesystem::path path;
};

// The model a separation will use: the named one when "present", else the first present
// one in catalogue order; or why none can run (`no_pack` when no pack is installed at all).
std::expected<InstalledModel, JobError> check_model_installed(
    const StemEngine& engine, const CatalogueEntry* model,
    std::span<const CatalogueEntry> catalogue);

}  // namespace stem_engine
