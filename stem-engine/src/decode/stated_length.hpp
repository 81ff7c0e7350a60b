#pragma once
// The length a source's decode will give, from what its container states, and a count of
// its packets' frames for a source that states none.
#include <cstdint>
#include <optional>
#include <string>

struct AVDictionary;
struct AVStream;

namespace stem_engine {

class MediaInput;

struct StatedLength {
    std::uint64_t frames;
    std::uint32_t rate;
    // Frames at the start the decoder gives but the audio does not hold (AAC's priming, when
    // only iTunes gapless data names it and no edit list had FFmpeg leave it out).
    std::uint64_t lead_in = 0;
};

// An AAC track's iTunes gapless data ("iTunSMPB": encoder delay, padding, the song's frames).
struct ItunesGapless {
    std::uint64_t delay;
    std::uint64_t frames;
};
std::optional<ItunesGapless> itunes_gapless(const AVDictionary* metadata);

// Frames of `stream` at its own rate as the container states them, less what a gapless
// decode leaves out: Opus's pre-skip, the encoder delay and padding of LAME's header in an
// MPEG audio file, and of iTunes gapless data in an MP4 (`format_metadata`, the container's
// tags). None when the container states no length.
std::optional<StatedLength> stated_decode_length(const std::string& path, const AVStream& stream,
                                                 const AVDictionary* format_metadata = nullptr);

// Seconds of the first audio stream counted from its packets' durations, less the encoder
// delay and padding they carry, without decoding: the count stops once it passes
// `stop_after_seconds` (so the work is bounded by what the caller needs). None when a packet
// does not say how long it is or the file cannot be read.
std::optional<double> counted_packet_seconds(const std::string& path, double stop_after_seconds);

}  // namespace stem_engine
