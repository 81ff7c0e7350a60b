#pragma once
// The four-stem model as the inference loop sees it: a session that takes "mix"
// [1, 2, N] and gives "stems" [1, 4, 2, N] (32-bit floats), run once per segment.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "lib/onnx_session.hpp"
#include "stem_models/model_chunk.hpp"

namespace stem_onnx {

inline constexpr std::uint64_t kSegmentFrames = stem_models::kChunkFrames;
inline constexpr std::uint64_t kOverlapFrames = stem_models::kChunkOverlap;
inline constexpr std::size_t kModelStems = 4;
inline constexpr std::size_t kChannels = 2;
inline constexpr const char* kInputName = "mix";
inline constexpr const char* kOutputName = "stems";

struct OnnxModel {
    OnnxSession session;
    std::uint64_t segment_frames = kSegmentFrames;
    std::uint64_t overlap_frames = kOverlapFrames;
};

// The "stems" values of one run, laid out as (stem, channel, position); the runtime's
// output is released with this object.
class SegmentOutput {
public:
    std::span<const float> values() const { return values_; }

private:
    friend std::expected<SegmentOutput, std::string> run_segment(OnnxModel&, std::span<float>);
    OrtOwned<ort::Value> value_;
    std::span<const float> values_;
};

// Runs the model once over `input`: both channels of one segment, all left samples then
// all right samples (2 × segment_frames values), which the runtime reads in place.
std::expected<SegmentOutput, std::string> run_segment(OnnxModel& model, std::span<float> input);

// "[1, 4, 2, 343980]".
std::string shape_text(std::span<const std::int64_t> dimensions);

}  // namespace stem_onnx
