#pragma once
// Strict reader of the catalogue text: every field checked, unknown keys skipped.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "stem_models/catalogue.hpp"

namespace stem_models {

struct CatalogueError {
    std::string message;  // e.g. "missing field `label`"
    std::size_t line = 0;
    std::size_t column = 0;

    // The message followed by " at line L column C".
    std::string describe() const;
};

std::expected<Manifest, CatalogueError> parse_catalogue_text(std::string_view text);

}  // namespace stem_models
