/*
 * Opens a prepared WAV file and locates its samples without loading them. open_prepared_wav checks
 * the RIFF header, lets scan_chunks walk the chunks, and then judges the format and the data range
 * against the file size. The walk stops at the data chunk, so the fmt chunk has to come before it.
 * Both functions share one reader, whose place in the file must match the position that
 * scan_chunks counts.
 */
#include "wav/prepared_wav_reader.hpp"

#include <cstring>
#include <filesystem>
#include <optional>

#include "wav_format/wav_format.hpp"

namespace stem_onnx {

namespace {

// The zeros remain when no fmt chunk is met before the walk ends, and the format check then
// rejects the file with "got 0 Hz, 0 ch, 0 bit".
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
    // The caller has already read the 12 bytes of the RIFF header.
    std::uint64_t position = 12;
    for (;;) {
        unsigned char header[8];
        if (!reader.read_exact(header, sizeof header)) return std::nullopt;
        position += 8;
        const std::uint32_t size = wav_format::load_u32(header + 4);
        // Chunks are padded to an even length that the size field leaves out: a body of 7 bytes
        // takes up 8.
        const std::uint64_t padded = size + (size & 1u);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            unsigned char body[16];
            if (size < 16 || !reader.read_exact(body, sizeof body))
                return std::unexpected("Malformed fmt chunk");
            const wav_format::Format seen = wav_format::read_format(body);
            format.channels = seen.channels;
            format.sample_rate = seen.sample_rate;
            format.bits = seen.bits;
            if (seen.tag != wav_format::kPcm) return std::unexpected("Input WAV is not PCM");
            // Just 16 bytes of the body were read, so the seek skips any extension. A body of 18
            // bytes starting at 20 leads to 38.
            position += padded;
            if (!reader.seek(position)) return std::unexpected("Malformed fmt chunk");
        } else if (std::memcmp(header, "data", 4) == 0) {
            // 15 minutes are 15 × 60 × 44100 = 39690000 frames, or 158760000 bytes; the limit adds
            // the 3 bytes that cannot complete another frame.
            if (size > kMaxDataBytes)
                return std::unexpected("Tracks longer than " + std::to_string(kMaxTrackMinutes) +
                                       " minutes cannot be separated. Trim the audio first.");
            // No seek follows, so the reader is left at the first sample.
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
    if (!wav_format::is_riff_wave(riff))
        return std::unexpected("Input WAV is not a RIFF/WAVE file");

    FormatSeen format;
    auto data = scan_chunks(wav.reader, format);
    if (!data) return std::unexpected(data.error());
    // Tested before the missing data chunk, so a file that has neither chunk is reported for its
    // format.
    if (format.channels != 2 || format.bits != 16 || format.sample_rate != 44'100)
        return std::unexpected("Prepared WAV must be 44.1 kHz 16-bit stereo (got " +
                               std::to_string(format.sample_rate) + " Hz, " +
                               std::to_string(format.channels) + " ch, " +
                               std::to_string(format.bits) + " bit)");
    if (!*data) return std::unexpected("Input WAV has no data chunk");
    // The size in the header is a claim, so it is held against the real file length before frames
    // are counted from it.
    if ((*data)->offset + (*data)->size > file_size) return std::unexpected("Truncated data chunk");
    wav.data_offset = (*data)->offset;
    // A frame is two channels of two bytes. The division drops an incomplete last frame: 10 bytes
    // give 2 frames.
    wav.frame_count = (*data)->size / 4;
    return wav;
}

}  // namespace stem_onnx
