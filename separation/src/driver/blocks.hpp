// The engine's audio containers.
#pragma once

#include <Eigen/Dense>

#include "separation/network.hpp"

namespace separation {

// 2 rows (left, right) x N frames, column-major: storage holds the samples
// frame by frame.
using stereo_block = Eigen::MatrixXf;

// A read-only view of a stereo block or of a run of its columns.
using stereo_view = Eigen::Ref<const Eigen::MatrixXf>;

// S sources x 2 channels x N frames.
using stem_block = Eigen::Tensor<float, 3>;

inline constexpr int sample_rate = 44100;

}  // namespace separation
