/*
 * Walks an Ogg file page by page, reading only the page header and lacing table and seeking past
 * the body. Completed packets are counted across pages until one page holds data after the three
 * Vorbis headers, and that page alone decides the answer. A short read, a bad page header or a
 * second serial number before then gives false.
 */
#include "decode/ogg_pages.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

namespace stem_engine {
namespace {

constexpr int kVorbisHeaderPackets = 3;
// The headers take a few pages; a comment holding a large picture takes one page per 64 KB.
constexpr int kMostHeaderPages = 8192;
constexpr std::uint8_t kEndOfStream = 4;

std::uint32_t read_le32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

}  // namespace

bool vorbis_audio_is_one_page(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellg());
    std::uint64_t at = 0;
    std::optional<std::uint32_t> serial;
    int packets = 0;  // completed so far
    for (int page = 0; page < kMostHeaderPages && at < size; ++page) {
        std::array<std::uint8_t, 27> head{};
        std::array<std::uint8_t, 255> lacing{};
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
        if (std::memcmp(head.data(), "OggS", 4) != 0 || head[4] != 0) return false;
        const std::uint32_t this_serial = read_le32(&head[14]);
        if (serial && *serial != this_serial) return false;  // another logical stream
        serial = this_serial;
        const int segments = head[26];
        if (!file.read(reinterpret_cast<char*>(lacing.data()), segments)) return false;
        std::uint64_t body = 0;
        bool audio_here = false;
        for (int i = 0; i < segments; ++i) {
            body += lacing[i];
            // Tested before the count goes up, so the segment that completes the third header is
            // not taken for audio.
            if (packets >= kVorbisHeaderPackets) audio_here = true;
            // A value under 255 ends a packet: 300 bytes are laced 255, 45 and 255 bytes are laced
            // 255, 0.
            if (lacing[i] < 255) ++packets;
        }
        const std::uint64_t end = at + 27 + static_cast<std::uint64_t>(segments) + body;
        // A body cut short puts end past size, and trailing bytes leave it below; both give false.
        if (audio_here) return (head[5] & kEndOfStream) != 0 && end == size;
        at = end;
    }
    return false;
}

}  // namespace stem_engine
