#include "wav/prepared_wav_reader.hpp"

#include <cstring>
#include <filesystem>
#include <optional>

namespace stem_onnx {

namespace {

std::uint16_t u16_at(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t u32_at(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

struct FormatSeen {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

struct DataChunk {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Walks the chunks after the RIFF header up to the data chunk. The walk ends quietly at
// a chunk header that cannot be read, which is also where a chunk claiming more bytes
// than the file holds leads.
std::expected<std::optional<DataChunk>, std::string> scan_chunks(
    stem_engine::BufferedFileReader& reader, FormatSeen& format) {
    std::uint64_t position = 12;
    for (;;) {
        unsigned char header[8];
        if (!reader.read_exact(header, sizeof header)) return std::nullopt;
        position += 8;
        const std::uint32_t size = u32_at(header + 4);
        const std::uint64_t padded = size + (size & 1u);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            unsigned char body[16];
            if (size < 16 || !reader.read_exact(body, sizeof body))
                return std::unexpected("Malformed fmt chunk");
            format.channels = u16_at(body + 2);
            format.sample_rate = u32_at(body + 4);
            format.bits = u16_at(body + 14);
            if (u16_at(body) != 1) return std::unexpected("Input WAV is not PCM");
            position += padded;
            if (!reader.seek(position)) return std::unexpected("Malformed fmt chunk");
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (size > kMaxDataBytes)
                return std::unexpected("Tracks longer than " + std::to_string(kMaxTrackMinutes) +
                                       " minutes cannot be separated. Trim the audio first.");
            return DataChunk{position, size};
        } else {
            position += padded;
            if (!reader.seek(position)) return std::unexpected("Truncated WAV chunk");
        }
    }
}

}  // namespace

std::expected<PreparedWavReader, std::string> open_prepared_wav(const std::string& input_path) {
    auto file = stem_engine::BufferedFileReader::open(input_path);
    if (!file) return std::unexpected("Failed to open input WAV: " + file.error());
    std::error_code size_error;
    const std::uint64_t file_size = std::filesystem::file_size(input_path, size_error);
    if (size_error)
        return std::unexpected("Failed to open input WAV: " +
                               stem_engine::system_error_text(size_error.value()));

    PreparedWavReader wav{.scratch = {}, .reader = std::move(*file)};
    unsigned char riff[12];
    if (!wav.reader.read_exact(riff, sizeof riff)) return std::unexpected("Input WAV is too short");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::unexpected("Input WAV is not a RIFF/WAVE file");

    FormatSeen format;
    auto data = scan_chunks(wav.reader, format);
    if (!data) return std::unexpected(data.error());
    if (format.channels != 2 || format.bits != 16 || format.sample_rate != 44'100)
        return std::unexpected("Prepared WAV must be 44.1 kHz 16-bit stereo (got " +
                               std::to_string(format.sample_rate) + " Hz, " +
                               std::to_string(format.channels) + " ch, " +
                               std::to_string(format.bits) + " bit)");
    if (!*data) return std::unexpected("Input WAV has no data chunk");
    if ((*data)->offset + (*data)->size > file_size) return std::unexpected("Truncated data chunk");
    wav.data_offset = (*data)->offset;
    wav.frame_count = (*data)->size / 4;
    return wav;
}

}  // namespace stem_onnx
