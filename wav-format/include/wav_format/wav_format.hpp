// Little-endian numbers and the canonical 44-byte RIFF/WAVE header, read and written byte
// by byte so the result does not depend on the processor's own byte order.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace wav_format {

inline std::uint16_t load_u16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::int16_t load_s16(const unsigned char* bytes) {
    return static_cast<std::int16_t>(load_u16(bytes));
}

inline std::uint32_t load_u32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline void store_u16(unsigned char* bytes, std::uint16_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void store_u32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The format tag of a "fmt " chunk.
inline constexpr std::uint16_t kPcm = 1;
inline constexpr std::uint16_t kIeeeFloat = 3;

// The first 16 bytes of a "fmt " chunk, the part every reader here looks at.
struct Format {
    std::uint16_t tag = kPcm;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
};

inline Format read_format(const unsigned char* body) {
    return {.tag = load_u16(body),
            .channels = load_u16(body + 2),
            .sample_rate = load_u32(body + 4),
            .bits = load_u16(body + 14)};
}

// True when the first 12 bytes of a file open a RIFF/WAVE file.
inline bool is_riff_wave(const unsigned char* head) {
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

inline constexpr std::size_t kHeaderBytes = 44;
using Header = std::array<unsigned char, kHeaderBytes>;

// RIFF, a 16-byte "fmt " chunk and the "data" chunk's header for `data_bytes` bytes of
// samples. The RIFF size wraps as a 32-bit field does; callers keep data under 4 GB.
inline Header canonical_header(const Format& format, std::uint32_t data_bytes) {
    const std::uint16_t block_align = static_cast<std::uint16_t>(format.channels * format.bits / 8);
    Header h{};
    std::memcpy(h.data(), "RIFF", 4);
    store_u32(h.data() + 4, data_bytes + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    store_u32(h.data() + 16, 16);
    store_u16(h.data() + 20, format.tag);
    store_u16(h.data() + 22, format.channels);
    store_u32(h.data() + 24, format.sample_rate);
    store_u32(h.data() + 28, format.sample_rate * block_align);
    store_u16(h.data() + 32, block_align);
    store_u16(h.data() + 34, format.bits);
    std::memcpy(h.data() + 36, "data", 4);
    store_u32(h.data() + 40, data_bytes);
    return h;
}

}  // namespace wav_format
