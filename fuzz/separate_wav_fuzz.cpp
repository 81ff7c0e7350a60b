// The WAV input of the separate tool: any bytes open or are refused, and an opened file
// reads its frames in blocks (including past its end) without reading outside them.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bytes_file.hpp"
#include "pcm_wav_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tw::fuzz::write_input(data, size, ".wav");
    pcm_wav_input input(path);
    if (!input.ok()) return 0;
    constexpr std::uint64_t kBlock = 4096;
    std::vector<float> out(2 * kBlock);
    // The header may declare far more frames than the file holds; the reads stay bounded.
    const std::uint64_t frames = std::min<std::uint64_t>(input.frames(), size + kBlock);
    for (std::uint64_t start = 0; start < frames; start += kBlock) {
        const std::uint64_t count = std::min(kBlock, frames - start);
        if (!pcm_wav_input::read(&input, start, count, out.data())) break;
    }
    (void)pcm_wav_input::read(&input, input.frames(), 1, out.data());
    return 0;
}
