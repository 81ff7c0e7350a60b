#pragma once
// The one process-wide catalogue, parsed from CATALOGUE_JSON on first use.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "stem_models/catalogue.hpp"

namespace stem_models {

// Why a catalogue could not be had: the file is not there, it is there and cannot be read,
// or its text does not parse.
enum class CatalogueFault { missing, unreadable, unparsable };

// Raised when the catalogue in use cannot be had (the built-in text not parsing is a defect
// of the build). Once raised, every later call raises it again.
class CatalogueDefect : public std::logic_error {
public:
    CatalogueDefect(CatalogueFault fault, const std::string& text)
        : std::logic_error(text), fault_(fault) {}
    CatalogueFault fault() const { return fault_; }

private:
    CatalogueFault fault_;
};

struct CatalogueFileError {
    CatalogueFault fault;
    // "catalogue file named by TAMBLEWICK_STEMS_CATALOGUE is missing: <path>", "... cannot
    // be read: <path>: <system error>" or "... must parse: <reader's error>".
    std::string message;
};

// When this environment variable names a file, that catalogue is read instead of the
// built-in one (for tests that install generated model files).
inline constexpr const char* kCatalogueOverrideVariable = "TAMBLEWICK_STEMS_CATALOGUE";

// Reads the catalogue file the override variable names (at most 16 MiB).
std::expected<Manifest, CatalogueFileError> read_catalogue_file(const std::filesystem::path& path);

const Manifest& model_catalogue();

// The catalogue's twelve fields in order, with "stems" (the stem keys in output order, from
// kStemOrder) after "stemCount"; originUrl null when absent; no extra keys.
nlohmann::ordered_json model_to_json(const Model& model);

}  // namespace stem_models
