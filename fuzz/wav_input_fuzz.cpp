// The prepared input WAV of a separation job as the ONNX backend opens it: any bytes
// open or are refused, never crash.

#include <cstdint>

#include "bytes_file.hpp"
#include "wav/prepared_wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tw::fuzz::write_input(data, size, ".wav");
    (void)stem_onnx::open_prepared_wav(path);
    return 0;
}
