#pragma once
// The flat list of catalogue entries the engine works through, with stem names.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "stem_models/catalogue.hpp"
#include "stem_models/stem_list.hpp"

namespace stem_models {

struct CatalogueEntry {
    std::string id;
    std::string file_name;
    std::string sha256;  // as written in the catalogue; compare ignoring ASCII case
    std::span<const ExpectedStem> stems;
    std::uint64_t stem_count = 0;
    const Model* model = nullptr;  // lives as long as the process
    std::uint64_t size = 0;
    ModelFormat format = ModelFormat::ggml;
};

// Raised when a catalogue model has a stem count other than 4 or 6.
class UnsupportedStemCount : public std::logic_error {
public:
    UnsupportedStemCount() : std::logic_error("Unsupported catalogue stem count") {}
};

// The first `stem_count` entries of kStemOrder; empty if not 4/6.
std::span<const ExpectedStem> stems_for_count(std::uint64_t stem_count);

// Builds the entries of a manifest (pure; used by catalogue_entries and tests).
std::vector<CatalogueEntry> build_catalogue_entries(const Manifest& manifest);

// The shared list, built once from model_catalogue(); same object for the process.
const std::vector<CatalogueEntry>& catalogue_entries();

// Exact, case-sensitive match on the id; the first in catalogue order.
const CatalogueEntry* find_catalogue_model(std::string_view id);

// Exact, case-sensitive match on a catalogue model's fileName.
const Model* find_model_by_file_name(std::string_view file_name);

// Compares SHA-256 texts ignoring ASCII letter case.
bool sha256_equal(std::string_view a, std::string_view b);

}  // namespace stem_models
