#pragma once
// The one process-wide catalogue, parsed from CATALOGUE_JSON on first use.

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "stem_models/catalogue.hpp"

namespace stem_models {

// Raised when the built-in catalogue does not parse (a defect of the build). Once raised,
// every later call raises it again.
class CatalogueDefect : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// When this environment variable names a file, that catalogue is read instead of the
// built-in one (for tests that install generated model files).
inline constexpr const char* kCatalogueOverrideVariable = "TAMBLEWICK_STEMS_CATALOGUE";

const Manifest& model_catalogue();

// The twelve fields in order; originUrl null when absent; no extra keys.
nlohmann::ordered_json model_to_json(const Model& model);

}  // namespace stem_models
