// Weight files of the separation engine: any bytes load or are refused, never crash.

#include <cstdint>

#include "bytes_file.hpp"
#include "separation/weights.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tw::fuzz::write_input(data, size, ".bin");
    separation::demucs_weights model;
    (void)separation::load_demucs_model(path, model);
    return 0;
}
