// The model catalogue reader: any text parses or is refused with a position.

#include <cstdint>
#include <string_view>

#include "stem_models/catalogue_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = stem_models::parse_catalogue_text(text); !parsed)
        (void)parsed.error().describe();
    return 0;
}
