#pragma once
#include <string_view>

namespace stem_models {
// The embedded catalogue text (generated at build time with the model source settings).
extern const std::string_view CATALOGUE_JSON;
}  // namespace stem_models
