#include "stem_wav.hpp"

#include <array>

namespace separation {

namespace {

void put_u32(std::ostream& stream, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                           static_cast<char>((value >> 16) & 0xff),
                           static_cast<char>((value >> 24) & 0xff)};
    stream.write(bytes, 4);
}

void put_u16(std::ostream& stream, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
    stream.write(bytes, 2);
}

}  // namespace

void write_float_wav_header(std::ostream& stream, int32_t data_bytes) {
    constexpr uint16_t ieee_float = 3;
    constexpr uint16_t channels = 2;
    constexpr uint32_t rate = 44100;
    constexpr uint16_t bits = 32;
    constexpr uint16_t block_align = channels * bits / 8;
    const uint32_t data_size = static_cast<uint32_t>(data_bytes);
    stream.write("RIFF", 4);
    put_u32(stream, data_size + 36);
    stream.write("WAVE", 4);
    stream.write("fmt ", 4);
    put_u32(stream, 16);
    put_u16(stream, ieee_float);
    put_u16(stream, channels);
    put_u32(stream, rate);
    put_u32(stream, rate * block_align);
    put_u16(stream, block_align);
    put_u16(stream, bits);
    stream.write("data", 4);
    put_u32(stream, data_size);
}

std::string stem_name(int index) {
    static constexpr std::array<const char*, 6> names = {"drums",  "bass",   "other",
                                                         "vocals", "guitar", "piano"};
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return "unknown";
    }
    return names[static_cast<std::size_t>(index)];
}

std::string stem_file_name(int index) {
    return "target_" + std::to_string(index) + "_" + stem_name(index) + ".wav";
}

}  // namespace separation
