/*
 * Turns one decoded FFmpeg frame into two float vectors of equal length. frame_to_stereo reads the
 * frame's layout, sizes both vectors and picks the convert instantiation for the sample format;
 * convert then walks the planes or the interleaved block and has sample_value scale each sample.
 */
#include "decode/sample_convert.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <cstring>

namespace stem_engine {
namespace {

// Copies the bytes out because p is a plain byte pointer; memcpy needs neither alignment nor a
// matching type there.
template <typename T>
T load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Full-scale negative maps to exactly -1 and full-scale positive stays just below 1 in 8 and 16
// bits: U8 0, 128 and 255 give -1, 0 and 0.9921875. Float input is not clamped, so it may go
// beyond that range.
inline float sample_value(AVSampleFormat format, const std::uint8_t* p) {
    switch (format) {
        case AV_SAMPLE_FMT_U8:
            return static_cast<float>(*p) / 128.0f - 1.0f;
        case AV_SAMPLE_FMT_S16:
            return static_cast<float>(load<std::int16_t>(p)) / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return static_cast<float>(static_cast<double>(load<std::int32_t>(p)) / 2147483648.0);
        case AV_SAMPLE_FMT_S64:
            return static_cast<float>(static_cast<double>(load<std::int64_t>(p)) /
                                      9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT:
            return load<float>(p);
        case AV_SAMPLE_FMT_DBL:
            return static_cast<float>(load<double>(p));
        default:
            return 0.0f;
    }
}

}  // namespace

namespace {

// One loop per sample format, so the format is decided once per block.
template <AVSampleFormat Format>
void convert(const AVFrame& frame, std::size_t bytes, bool planar, int channels, int right_channel,
             std::vector<float>& left, std::vector<float>& right) {
    // The caller has already sized both vectors to the frame's sample count; right must be as long
    // as left.
    const auto frames = left.size();
    if (planar) {
        const std::uint8_t* l = frame.extended_data[0];
        // For mono right_channel is 0, so both pointers read the same plane.
        const std::uint8_t* r = frame.extended_data[right_channel];
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = sample_value(Format, l + i * bytes);
            right[i] = sample_value(Format, r + i * bytes);
        }
    } else {
        // Interleaved samples all lie in plane 0. With six S16 channels step is 12 and offset 2,
        // so frame 10 has its left sample at byte 120 and its right at byte 122.
        const std::size_t step = bytes * static_cast<std::size_t>(channels);
        const std::uint8_t* base = frame.extended_data[0];
        const std::size_t offset = static_cast<std::size_t>(right_channel) * bytes;
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = sample_value(Format, base + i * step);
            right[i] = sample_value(Format, base + i * step + offset);
        }
    }
}

}  // namespace

bool frame_to_stereo(const AVFrame& frame, std::vector<float>& left, std::vector<float>& right) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    // Planar and packed variants share a sample type, so the switch needs one case per type and
    // planar carries the layout separately.
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const int channels = frame.ch_layout.nb_channels;
    const auto bytes = static_cast<std::size_t>(av_get_bytes_per_sample(packed));
    const bool planar = av_sample_fmt_is_planar(format);
    const int right_channel = channels > 1 ? 1 : 0;
    // Both vectors are resized before the format is checked, so after a false return they have the
    // new length but no converted samples. Reusing them from block to block keeps their capacity.
    left.resize(static_cast<std::size_t>(frame.nb_samples));
    right.resize(static_cast<std::size_t>(frame.nb_samples));
    switch (packed) {
        case AV_SAMPLE_FMT_U8:
            convert<AV_SAMPLE_FMT_U8>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        case AV_SAMPLE_FMT_S16:
            convert<AV_SAMPLE_FMT_S16>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        case AV_SAMPLE_FMT_S32:
            convert<AV_SAMPLE_FMT_S32>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        case AV_SAMPLE_FMT_S64:
            convert<AV_SAMPLE_FMT_S64>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        case AV_SAMPLE_FMT_FLT:
            convert<AV_SAMPLE_FMT_FLT>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        case AV_SAMPLE_FMT_DBL:
            convert<AV_SAMPLE_FMT_DBL>(frame, bytes, planar, channels, right_channel, left, right);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace stem_engine
