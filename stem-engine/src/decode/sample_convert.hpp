#pragma once
// Decoded frames to planar stereo floats: integers divided by 2^(bits-1) (unsigned ones
// shifted to centre on 0), floats unchanged, the first channel copied to the right side
// of a mono block, channels past the second dropped.

#include <cstddef>
#include <vector>

struct AVFrame;

namespace stem_engine {

// Returns false when the sample format is not one the decoders produce for our codecs.
bool frame_to_stereo(const AVFrame& frame, std::vector<float>& left, std::vector<float>& right);

}  // namespace stem_engine
