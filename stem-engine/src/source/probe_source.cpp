#include "stem_engine/probe_source.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

#include "decode/media_input.hpp"
#include "decode/stated_length.hpp"
#include "stem_engine/location.hpp"

namespace stem_engine {
namespace {

// The longest a count of packets goes: a file that states no length and runs longer is
// unknown (the count is bounded by the bytes of 24 h of audio).
constexpr double kLongestCounted = 24.0 * 3600.0;

}  // namespace

std::optional<double> probe_duration(const std::string& path) {
    auto input = MediaInput::open(path, false);
    if (!input) return std::nullopt;
    const AVStream* stream = input->first_audio_stream();
    if (!stream || stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return std::nullopt;
    double seconds;
    if (stream->time_base.num > 0 && stream->time_base.den > 0) {
        // Whole seconds plus the fraction, so long files keep full precision.
        const auto units = static_cast<unsigned __int128>(stream->duration) *
                           static_cast<unsigned>(stream->time_base.num);
        const auto den = static_cast<unsigned>(stream->time_base.den);
        seconds =
            static_cast<double>(static_cast<std::uint64_t>(units / den)) +
            static_cast<double>(static_cast<std::uint64_t>(units % den)) / static_cast<double>(den);
    } else if (stream->codecpar->sample_rate > 0) {
        seconds = static_cast<double>(stream->duration) /
                  static_cast<double>(stream->codecpar->sample_rate);
    } else {
        return std::nullopt;
    }
    // Opus, LAME-tagged MP3 and AAC with iTunes gapless data state their length with the
    // encoder's delay and padding, which the decode leaves out: the length reported is the one
    // the decode gives.
    const AVCodecID codec = stream->codecpar->codec_id;
    if (codec == AV_CODEC_ID_OPUS || codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_AAC) {
        const auto stated = stated_decode_length(path, *stream, input->format()->metadata);
        if (!stated) return std::nullopt;
        seconds = static_cast<double>(stated->frames) / static_cast<double>(stated->rate);
    }
    if (!std::isfinite(seconds) || seconds <= 0.0) return std::nullopt;
    return seconds;
}

std::expected<ProbedSource, std::string> probe_source(std::string_view location,
                                                      std::string_view read_path) {
    auto path = normalize_source_path(location);
    if (!path) return std::unexpected(path.error());
    const std::string read = read_path.empty() ? *path : std::string(read_path);
    std::optional<double> seconds = probe_duration(read);
    if (!seconds) {
        // A file that states no length (an MP3 without a frame count) has its packets counted,
        // without decoding, so the page knows before a split whether the whole song fits.
        const std::optional<double> counted = counted_packet_seconds(read, kLongestCounted);
        if (counted && *counted > 0.0 && *counted <= kLongestCounted) seconds = counted;
    }
    ProbedSource source{std::string(location), source_display_name(*path, location), seconds};
    return source;
}

nlohmann::ordered_json prepared_source_json(const ProbedSource& source) {
    nlohmann::ordered_json json;
    json["path"] = source.location;
    json["name"] = source.name;
    json["durationSeconds"] = source.duration_seconds
                                  ? nlohmann::ordered_json(*source.duration_seconds)
                                  : nlohmann::ordered_json(nullptr);
    json["staged"] = false;
    return json;
}

}  // namespace stem_engine
