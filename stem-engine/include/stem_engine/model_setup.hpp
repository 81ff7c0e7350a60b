#pragma once
// What the model-file work reads besides the engine: the catalogue it judges the folder
// against and the free-space query of the models folder's volume. The program uses the
// built-in catalogue and the real volume; tests point both elsewhere.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

using stem_models::CatalogueEntry;

// Bytes available to the current user on the volume holding the folder, or the system's
// error text.
std::expected<std::uint64_t, std::string> available_space(const std::filesystem::path& folder);

struct ModelSetup {
    std::span<const CatalogueEntry> catalogue;
    std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path&)>
        free_space = available_space;

    // The built-in catalogue and the real volume.
    static ModelSetup standard() { return ModelSetup{stem_models::catalogue_entries()}; }
};

// The first entry with that id (byte for byte), or null.
const CatalogueEntry* find_entry(std::span<const CatalogueEntry> catalogue, std::string_view id);

}  // namespace stem_engine
