#include "decode/sample_convert.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <cstring>

namespace stem_engine {
namespace {

template <typename T>
T load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

float sample_value(AVSampleFormat format, const std::uint8_t* p) {
  switch (format) {
    case AV_SAMPLE_FMT_U8: return static_cast<float>(*p) / 128.0f - 1.0f;
    case AV_SAMPLE_FMT_S16: return static_cast<float>(load<std::int16_t>(p)) / 32768.0f;
    case AV_SAMPLE_FMT_S32: return static_cast<float>(static_cast<double>(load<std::int32_t>(p)) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
      return static_cast<float>(static_cast<double>(load<std::int64_t>(p)) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT: return load<float>(p);
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(load<double>(p));
    default: return 0.0f;
  }
}

}  // namespace

bool frame_to_stereo(const AVFrame& frame, std::vector<float>& left, std::vector<float>& right) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  switch (packed) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: break;
    default: return false;
  }
  const int channels = frame.ch_layout.nb_channels;
  const auto frames = static_cast<std::size_t>(frame.nb_samples);
  const auto bytes = static_cast<std::size_t>(av_get_bytes_per_sample(packed));
  const bool planar = av_sample_fmt_is_planar(format);
  left.resize(frames);
  right.resize(frames);
  const int right_channel = channels > 1 ? 1 : 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint8_t* l;
    const std::uint8_t* r;
    if (planar) {
      l = frame.extended_data[0] + i * bytes;
      r = frame.extended_data[right_channel] + i * bytes;
    } else {
      const std::uint8_t* base = frame.extended_data[0] + i * bytes * static_cast<std::size_t>(channels);
      l = base;
      r = base + static_cast<std::size_t>(right_channel) * bytes;
    }
    left[i] = sample_value(packed, l);
    right[i] = sample_value(packed, r);
  }
  return true;
}

}  // namespace stem_engine
