// Weight files of the separation engine: any bytes load or are refused, never crash.

#include <cstdint>
#include <cstring>

#include "bytes_file.hpp"
#include "separation/weights.hpp"

namespace {

// A full-size model costs far more to allocate than a small input costs to read, so one
// model per kind is kept across inputs. The loader sets every shape it checks from the
// file's kind before it reads a record, so each input starts from the same shapes.
separation::demucs_weights& model_for(const std::uint8_t* data, std::size_t size) {
    static separation::demucs_weights four_source;
    static separation::demucs_weights six_source;
    std::uint32_t magic = 0;
    if (size >= sizeof magic) std::memcpy(&magic, data, sizeof magic);
    return magic == 0x646D6336u ? six_source : four_source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tw::fuzz::write_input(data, size, ".bin");
    (void)separation::load_demucs_model(path, model_for(data, size));
    return 0;
}
