// The program's own look at a source's head: WAV and AIFF chunks, container signatures.
#include "decode/source_head.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "wav/read_at.hpp"
#include "wav_format/wav_format.hpp"

namespace stem_engine {
namespace {

using wav_format::load_u16;
using wav_format::load_u32;

constexpr std::uint16_t kALaw = 6;
constexpr std::uint16_t kMuLaw = 7;
constexpr std::uint16_t kExtensible = 65534;
// The bytes every KSDATAFORMAT sub-format GUID shares after its first two.
constexpr std::array<unsigned char, 14> kGuidSuffix = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                       0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
// Chunks looked at before the data chunk: a WAV's header chunks lie within its first few.
constexpr int kMaxChunks = 4096;

// Up to `length` bytes at `offset`; fewer only at the end of the file.
std::expected<std::size_t, std::string> read_head_at(int fd, unsigned char* into,
                                                     std::size_t length, std::uint64_t offset) {
    auto got = read_at(fd, into, length, offset);
    if (!got)
        return std::unexpected(std::string("Failed to read the file: ") +
                               std::strerror(got.error()));
    return *got;
}

std::string compressed_wav_text(std::uint16_t format) {
    return "This WAV is compressed (format code " + std::to_string(format) +
           "), which this program does not read. Save it again as PCM WAV.";
}

// The page reads a data chunk that states no bytes as no header it can use.
const std::string kEmptyText = "The WAV header is damaged, or the file holds no audio data.";

bool mpeg_sync(const unsigned char* b, std::size_t size, std::size_t at) {
    if (at + 1 >= size || b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) return false;
    const int layer = (b[at + 1] >> 1) & 3;
    if (layer == 0) return (b[at + 1] & 0xf6) == 0xf0;  // ADTS
    return (b[at + 1] & 0x18) != 0x08;                  // version bits 01 are reserved
}

// The container signatures the page's audio input knows, and CAF, which the splitter reads.
bool known_container(const unsigned char* b, std::size_t size) {
    auto is = [&](std::size_t at, std::string_view text) {
        return at + text.size() <= size && std::memcmp(b + at, text.data(), text.size()) == 0;
    };
    if (is(0, "RIFF") && is(8, "WAVE")) return true;
    if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return true;
    if (is(0, "caff") || is(0, "fLaC") || is(0, "OggS") || is(4, "ftyp")) return true;
    if (is(0, "\x1a\x45\xdf\xa3")) return true;
    if (is(0, "ID3") && size >= 10) {
        const std::size_t tag = 10 +
                                ((std::size_t(b[6] & 127) << 21) | (std::size_t(b[7] & 127) << 14) |
                                 (std::size_t(b[8] & 127) << 7) | std::size_t(b[9] & 127)) +
                                (b[5] & 0x10 ? 10 : 0);
        return size <= tag || mpeg_sync(b, size, tag);
    }
    return mpeg_sync(b, size, 0);
}

// A WAV's "fmt " and "data" chunks: the first data chunk and the last format chunk before it
// (else the first after it), as the page's chunk walk takes them.
std::expected<std::optional<PcmWavHead>, std::string> read_wav(int fd, std::uint64_t file_bytes) {
    std::optional<std::uint64_t> fmt_at;
    std::uint32_t fmt_size = 0;
    std::optional<PcmWavHead> head;
    std::optional<std::uint64_t> data_at;
    std::uint32_t data_size = 0;
    unsigned char header[8];
    std::uint64_t at = 12;
    for (int n = 0; n < kMaxChunks && at + 8 <= file_bytes; ++n) {
        auto got = read_head_at(fd, header, 8, at);
        if (!got) return std::unexpected(got.error());
        if (*got < 8) break;
        const std::uint32_t size = load_u32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            fmt_at = at;
            fmt_size = size;
        } else if (std::memcmp(header, "data", 4) == 0 && !data_at) {
            data_at = at;
            data_size = size;
        }
        if (fmt_at && data_at) break;
        at += 8 + std::uint64_t(size) + (size % 2);
    }
    // Without either chunk the file is left to FFmpeg, which says what it finds.
    if (!fmt_at || !data_at || fmt_size < 16) return head;
    std::array<unsigned char, 40> body{};
    auto got =
        read_head_at(fd, body.data(), std::min<std::size_t>(fmt_size, body.size()), *fmt_at + 8);
    if (!got) return std::unexpected(got.error());
    if (*got < 16) return head;
    const wav_format::Format f = wav_format::read_format(body.data());
    std::uint16_t format = f.tag;
    if (format == kExtensible && fmt_size >= 40 && *got >= 40 &&
        std::equal(kGuidSuffix.begin(), kGuidSuffix.end(), body.begin() + 26))
        format = load_u16(body.data() + 24);
    if (format == kALaw || format == kMuLaw) return std::unexpected(compressed_wav_text(format));
    if (data_size == 0) return std::unexpected(kEmptyText);
    if (format != wav_format::kPcm && format != wav_format::kIeeeFloat) return head;
    if (f.bits == 0 || f.bits % 8 != 0 || f.channels == 0) return head;
    const std::uint64_t data_offset = *data_at + 8;
    head = PcmWavHead{.format = format,
                      .channels = f.channels,
                      .sample_rate = f.sample_rate,
                      .container_bits = f.bits,
                      .data_offset = data_offset,
                      .data_bytes = std::min<std::uint64_t>(
                          data_size, file_bytes - std::min(file_bytes, data_offset))};
    return head;
}

// µ-law and A-law AIFF-C, which the page's AIFF reader refuses in these words.
std::expected<void, std::string> check_aifc(int fd, std::uint64_t file_bytes) {
    unsigned char header[8];
    std::uint64_t at = 12;
    for (int n = 0; n < kMaxChunks && at + 8 <= file_bytes; ++n) {
        auto got = read_head_at(fd, header, 8, at);
        if (!got) return std::unexpected(got.error());
        if (*got < 8) break;
        const std::uint32_t size = std::uint32_t(header[4]) << 24 | std::uint32_t(header[5]) << 16 |
                                   std::uint32_t(header[6]) << 8 | header[7];
        if (std::memcmp(header, "COMM", 4) == 0) {
            if (size < 22) return {};
            unsigned char type[4];
            auto typed = read_head_at(fd, type, 4, at + 8 + 18);
            if (!typed) return std::unexpected(typed.error());
            if (*typed < 4) return {};
            const std::string compression(reinterpret_cast<const char*>(type), 4);
            if (compression == "ulaw" || compression == "alaw")
                return std::unexpected(
                    "This AIFF could not be read (unsupported AIFF-C compression type '" +
                    compression + "'). Save it again as WAV.");
            return {};
        }
        at += 8 + std::uint64_t(size) + (size % 2);
    }
    return {};
}

}  // namespace

std::string not_audio_text() {
    return "Its contents are not audio in any format this program reads (WAV, AIFF, FLAC, MP3, "
           "Ogg Vorbis, Opus or M4A (AAC)): the file may be damaged, or not an audio file despite "
           "its name.";
}

std::expected<SourceHead, std::string> read_source_head(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(std::string("Failed to read the file: ") + std::strerror(errno));
    const auto file_bytes = std::uint64_t(info.st_size);
    std::array<unsigned char, 16> first{};
    auto got = read_head_at(fd, first.data(), first.size(), 0);
    if (!got) return std::unexpected(got.error());
    SourceHead head;
    head.known_container = known_container(first.data(), *got);
    if (*got >= 12 && wav_format::is_riff_wave(first.data())) {
        auto wav = read_wav(fd, file_bytes);
        if (!wav) return std::unexpected(wav.error());
        head.pcm_wav = *wav;
    } else if (*got >= 12 && std::memcmp(first.data(), "FORM", 4) == 0 &&
               std::memcmp(first.data() + 8, "AIFC", 4) == 0) {
        if (auto checked = check_aifc(fd, file_bytes); !checked)
            return std::unexpected(checked.error());
    }
    return head;
}

}  // namespace stem_engine
