#pragma once
// The length a source's decode will give, from what its container states, and a count of
// its packets' frames for a source that states none.
#include <cstdint>
#include <optional>
#include <string>

struct AVStream;

namespace stem_engine {

class MediaInput;

struct StatedLength {
    std::uint64_t frames;
    std::uint32_t rate;
};

// Frames of `stream` at its own rate as the container states them, less what a gapless
// decode leaves out: Opus's pre-skip and the encoder delay and padding of LAME's header in an
// MPEG audio file. None when the container states no length.
std::optional<StatedLength> stated_decode_length(const std::string& path, const AVStream& stream);

// Seconds of the first audio stream counted from its packets' durations, less the encoder
// delay and padding they carry, without decoding: the count stops once it passes
// `stop_after_seconds` (so the work is bounded by what the caller needs). None when a packet
// does not say how long it is or the file cannot be read.
std::optional<double> counted_packet_seconds(const std::string& path, double stop_after_seconds);

}  // namespace stem_engine
