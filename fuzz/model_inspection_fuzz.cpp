// Inspection of a file offered as a splitter pack (import or download): any bytes are
// recognised against the catalogue or refused, never crash.

#include <cstdint>

#include "bytes_file.hpp"
#include "models/model_files.hpp"
#include "stem_models/catalogue_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tw::fuzz::write_input(data, size, ".bin");
    (void)stem_engine::inspect_model_file(path, stem_models::catalogue_entries());
    return 0;
}
