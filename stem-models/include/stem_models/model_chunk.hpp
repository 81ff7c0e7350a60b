#pragma once
// The length of audio a splitter model's network takes at once, and how the chunks of a longer
// input overlap: the separation engine and the ONNX backend both cut their input so, as the
// models were trained.

#include <cstdint>

namespace stem_models {

// 7.8 s at 44,100 Hz.
inline constexpr std::int32_t kChunkFrames = 343'980;
// A chunk starts three quarters of a chunk after the one before, so neighbours share a quarter.
inline constexpr std::int32_t kChunkStride = kChunkFrames / 4 * 3;
inline constexpr std::int32_t kChunkOverlap = kChunkFrames - kChunkStride;
static_assert(kChunkFrames % 4 == 0, "the stride is an exact three quarters of a chunk");

}  // namespace stem_models
