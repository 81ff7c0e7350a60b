#pragma once
// Reads the job's input.wav as the ONNX backend needs it: checks that it is the 44.1 kHz
// 16-bit stereo PCM file the job prepares (at most 15 minutes) and finds its data chunk;
// the samples are then read one segment at a time, never the whole file at once.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "stem_engine/buffered_file.hpp"

namespace stem_onnx {

inline constexpr std::uint32_t kMaxTrackMinutes = 15;
// The largest data chunk whose frame count stays within 15 minutes at 44.1 kHz.
inline constexpr std::uint64_t kMaxDataBytes = 158'760'003;

struct PreparedWavReader {
    std::vector<unsigned char> scratch;
    stem_engine::BufferedFileReader reader;
    std::uint64_t data_offset = 0;
    std::uint64_t frame_count = 0;
};

std::expected<PreparedWavReader, std::string> open_prepared_wav(const std::string& input_path);

}  // namespace stem_onnx
