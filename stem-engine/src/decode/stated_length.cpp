#include "decode/stated_length.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
}

#include <array>
#include <cstdio>
#include <fstream>

#include "decode/media_input.hpp"

namespace stem_engine {
namespace {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

struct Padding {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    int rate = 0;  // of the frame that carries them
};

// LAME's header in the first frame of an MPEG audio file: the encoder delay and padding (12
// bits each) after the Xing or Info tag, which FFmpeg's gapless decode takes off both ends
// once the tag also gives the frame count.
std::optional<Padding> lame_padding(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<std::uint8_t, 16384> head{};
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto size = static_cast<std::size_t>(file.gcount());
    std::size_t at = 0;
    if (size >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        at = 10 + ((std::size_t(head[6] & 0x7f) << 21) | (std::size_t(head[7] & 0x7f) << 14) |
                   (std::size_t(head[8] & 0x7f) << 7) | std::size_t(head[9] & 0x7f));
        if (head[5] & 0x10) at += 10;  // footer
    }
    if (at > size) {
        // A long tag in front: read the frame after it.
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(head.data()), 512);
        if (file.gcount() < 4) return std::nullopt;
        at = 0;
    }
    if (at + 4 > size || head[at] != 0xff || (head[at + 1] & 0xe0) != 0xe0) return std::nullopt;
    const int version = (head[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const bool mpeg1 = version == 3;
    constexpr int kRates[] = {44100, 48000, 32000};
    const int rate_index = (head[at + 2] >> 2) & 3;
    if (version == 1 || rate_index == 3) return std::nullopt;
    const int rate = kRates[rate_index] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const bool mono = (head[at + 3] >> 6) == 3;
    const std::size_t xing = at + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (xing + 8 > head.size()) return std::nullopt;
    const std::uint32_t tag = AV_RB32(&head[xing]);
    if (tag != MKBETAG('X', 'i', 'n', 'g') && tag != MKBETAG('I', 'n', 'f', 'o'))
        return std::nullopt;
    const std::uint32_t flags = AV_RB32(&head[xing + 4]);
    if (!(flags & 1)) return std::nullopt;  // no frame count: FFmpeg trims nothing at the end
    std::size_t lame = xing + 8 + 4;
    if (flags & 2) lame += 4;
    if (flags & 4) lame += 100;
    if (flags & 8) lame += 4;
    if (lame + 24 > head.size()) return std::nullopt;
    const std::uint32_t encoder = AV_RB32(&head[lame]);
    if (encoder != MKBETAG('L', 'A', 'M', 'E') && encoder != MKBETAG('L', 'a', 'v', 'f') &&
        encoder != MKBETAG('L', 'a', 'v', 'c'))
        return std::nullopt;
    const std::uint32_t v = AV_RB24(&head[lame + 21]);
    return Padding{v >> 12, v & 4095, rate};
}

std::uint64_t frames_of(std::int64_t units, AVRational base, int rate) {
    return static_cast<std::uint64_t>(av_rescale_q(units, base, AVRational{1, rate}));
}

}  // namespace

std::optional<ItunesGapless> itunes_gapless(const AVDictionary* metadata) {
    const AVDictionaryEntry* tag = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
    if (!tag || !tag->value) return std::nullopt;
    // " 00000000 00000840 000001CA 00000000003F31F6 ...": zero, delay, padding, frames (hex).
    unsigned zero = 0, delay = 0, padding = 0;
    unsigned long long frames = 0;
    if (std::sscanf(tag->value, " %x %x %x %llx", &zero, &delay, &padding, &frames) != 4 ||
        frames == 0)
        return std::nullopt;
    return ItunesGapless{delay, frames};
}

std::optional<StatedLength> stated_decode_length(const std::string& path, const AVStream& stream,
                                                 const AVDictionary* format_metadata) {
    const AVCodecParameters& params = *stream.codecpar;
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || stream.time_base.num <= 0 ||
        stream.time_base.den <= 0)
        return std::nullopt;
    Padding padding;
    if (params.codec_id == AV_CODEC_ID_OPUS && params.initial_padding > 0) {
        padding.start = static_cast<std::uint64_t>(params.initial_padding);
    } else if (params.codec_id == AV_CODEC_ID_MP3) {
        // Without reading stream info the rate comes from the first frame's header.
        padding = lame_padding(path).value_or(Padding{});
    }
    const int rate = params.sample_rate > 0 ? params.sample_rate : padding.rate;
    if (rate <= 0) return std::nullopt;
    const std::uint64_t frames = frames_of(stream.duration, stream.time_base, rate);
    if (params.codec_id == AV_CODEC_ID_AAC) {
        // An edit list has FFmpeg leave the priming out and states the song's frames; iTunes
        // gapless data without one leaves the priming in, which the decode then skips.
        if (const auto gapless = itunes_gapless(format_metadata);
            gapless && gapless->frames < frames) {
            const bool primed = frames >= gapless->frames + gapless->delay;
            return StatedLength{gapless->frames, static_cast<std::uint32_t>(rate),
                                primed ? gapless->delay : 0};
        }
    }
    const std::uint64_t left_out = padding.start + padding.end;
    if (left_out >= frames) return std::nullopt;
    return StatedLength{frames - left_out, static_cast<std::uint32_t>(rate)};
}

std::optional<double> counted_packet_seconds(const std::string& path, double stop_after_seconds) {
    // Stream info gives the packets their durations (MPEG audio states no rate without it).
    auto input = MediaInput::open(path, true);
    if (!input) return std::nullopt;
    const AVStream* stream = input->first_audio_stream();
    if (!stream || stream->codecpar->sample_rate <= 0) return std::nullopt;
    const int rate = stream->codecpar->sample_rate;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) return std::nullopt;
    const double stop_after = stop_after_seconds * rate;
    std::uint64_t frames = 0;
    while (static_cast<double>(frames) <= stop_after) {
        const int rc = av_read_frame(input->format(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return std::nullopt;
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->duration <= 0) return std::nullopt;
        std::uint64_t n = frames_of(packet->duration, stream->time_base, rate);
        std::size_t size = 0;
        if (const std::uint8_t* skip =
                av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            skip && size >= 8) {
            const std::uint64_t left_out = std::uint64_t(AV_RL32(skip)) + AV_RL32(skip + 4);
            n = n > left_out ? n - left_out : 0;
        }
        frames += n;
        av_packet_unref(packet.get());
    }
    return static_cast<double>(frames) / rate;
}

}  // namespace stem_engine
