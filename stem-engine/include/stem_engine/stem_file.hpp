#pragma once
// A stem file as the results view reads it: its chunk layout, the peak columns of its
// waveform thumbnail, and pieces of its bytes, all read through an open descriptor in
// bounded blocks, so a stem of any length costs the reader a few mebibytes. The walk and
// the peaks follow the page's own WAV toolkit rule for rule (a later "fmt " or "data" chunk
// replaces an earlier one, odd sizes are padded, a data size past the end is cut at the end,
// the sample width decides how a peak reads a sample, malformed input gives flat columns),
// so a thumbnail is the same whichever side computes it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stem_engine {

struct StemFmtChunk {
    std::uint64_t at = 0;    // the chunk header's offset
    std::uint32_t size = 0;  // as the chunk states it
    std::uint16_t tag = 0;   // as stored (65534 for the extensible form)
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
    // The extensible form's sub-format (its first two bytes), when the chunk holds one.
    std::optional<std::uint16_t> sub_format;
};

struct StemDataChunk {
    std::uint64_t offset = 0;  // of the first sample byte
    std::uint64_t bytes = 0;   // the stated size, cut at the end of the file
};

struct StemLayout {
    std::uint64_t file_bytes = 0;
    bool riff_wave = false;  // at least 44 bytes, "RIFF" at 0 and "WAVE" at 8
    std::optional<StemFmtChunk> fmt;
    std::optional<StemDataChunk> data;
};

struct PeakColumn {
    double min = 0.0;
    double max = 0.0;
};

// The most columns a thumbnail asks for, and the largest piece read at once.
inline constexpr std::size_t kMaxPeakColumns = 8192;
inline constexpr std::uint64_t kMaxStemPiece = 4ull * 1024 * 1024;
// The widest frame a real WAV holds (1024 channels of 64-bit samples): a header that states
// a wider one is malformed and gives flat columns, before anything is allocated for it.
inline constexpr std::size_t kMaxStemFrameBytes = 8192;
// The most chunks the walk reads: real files hold a handful. A file of more (millions of
// empty chunks) is walked this far, and what was found by then is its layout.
inline constexpr std::size_t kMaxStemChunks = 4096;

// The layout of the WAV file open at `fd` (its first kMaxStemChunks chunks); fails only
// when the file cannot be read.
std::expected<StemLayout, std::string> read_stem_layout(int fd);

// Exactly `columns` columns; all flat when the layout names no readable samples.
std::expected<std::vector<PeakColumn>, std::string> stem_peaks(int fd, const StemLayout& layout,
                                                               std::size_t columns);

// Up to `length` (at most kMaxStemPiece) bytes from `offset`; fewer at the end of the file.
std::expected<std::string, std::string> read_stem_piece(int fd, std::uint64_t offset,
                                                        std::uint64_t length);

// {"fileBytes", "riffWave", "fmt": {"at", "size", "tag", "channels", "sampleRate",
//  "bitsPerSample", "subFormat"} or null, "data": {"offset", "bytes"} or null,
//  "peaks": [[min, max], ...]}
nlohmann::ordered_json stem_overview_json(const StemLayout& layout,
                                          const std::vector<PeakColumn>& peaks);

}  // namespace stem_engine
