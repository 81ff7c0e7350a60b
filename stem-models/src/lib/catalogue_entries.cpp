/*
 * Flattens the parsed catalogue into a list of entries and looks models up by id or file name. The
 * shared list is built from model_catalogue() on first use; an entry copies its text fields but
 * points back at its Model and at kStemOrder. Both lookups are linear scans that give nullptr when
 * nothing matches.
 */
#include "stem_models/catalogue_entries.hpp"

#include "stem_models/model_catalogue.hpp"

namespace stem_models {
namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::span<const ExpectedStem> stems_for_count(std::uint64_t stem_count) {
    if (stem_count == 4) return std::span<const ExpectedStem>(kStemOrder.data(), 4);
    if (stem_count == 6) return std::span<const ExpectedStem>(kStemOrder.data(), 6);
    return {};
}

// Entries keep pointers into `manifest.models`, so the manifest must outlive them and that vector
// must not reallocate. One model with, say, 5 stems throws, and no list is returned.
std::vector<CatalogueEntry> build_catalogue_entries(const Manifest& manifest) {
    std::vector<CatalogueEntry> entries;
    entries.reserve(manifest.models.size());
    for (const Model& model : manifest.models) {
        auto stems = stems_for_count(model.stemCount);
        if (stems.empty()) throw UnsupportedStemCount();
        entries.push_back(CatalogueEntry{model.id, model.fileName, model.sha256, stems,
                                         model.stemCount, &model, model.sizeBytes, model.format});
    }
    return entries;
}

const std::vector<CatalogueEntry>& catalogue_entries() {
    // Never freed, so entry pointers handed out stay valid until the process ends.
    static const auto* entries =
        new std::vector<CatalogueEntry>(build_catalogue_entries(model_catalogue()));
    return *entries;
}

const CatalogueEntry* find_catalogue_model(std::string_view id) {
    for (const CatalogueEntry& entry : catalogue_entries())
        if (entry.id == id) return &entry;
    return nullptr;
}

const Model* find_model_by_file_name(std::string_view file_name) {
    for (const Model& model : model_catalogue().models)
        if (model.fileName == file_name) return &model;
    return nullptr;
}

bool sha256_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace stem_models
