// The weight file's tensor names: each name the loader accepts, bound to the engine weight it
// fills, for a four- or six-source model.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "separation/weights.hpp"

namespace separation {

using weight_ref = std::variant<tensor1d*, tensor3d*, tensor4d*, matrix*, vector*>;

struct table_entry {
    weight_ref weight;
    bool loaded = false;
};

using name_table = std::map<std::string, table_entry, std::less<>>;

name_table build_name_table(demucs_weights& model);

// The six-source model's last decoder layers have other extents than the four-source one's.
void set_six_source_shapes(demucs_weights& model);

}  // namespace separation
