#pragma once
// Shared helpers of the ONNX backend tests: the real ONNX Runtime library, the tiny test
// models (generated once per run), prepared input files and a reference of the blended
// output computed frame by frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/ort_runtime.hpp"

namespace stem_onnx::testing {

inline constexpr float kStemFactors[4] = {0.5f, -1.0f, 2.0f, 0.25f};

// The runtime loaded from the build's copy of libonnxruntime.so.1 (fails the test when
// it cannot be loaded).
std::shared_ptr<const OrtRuntime> test_runtime();

// The folder of generated models ("scale.onnx", "wrong_output_name.onnx", ...).
const std::filesystem::path& model_folder();
std::string model_path(const std::string& file_name);

// A fresh, empty folder for one test.
std::filesystem::path fresh_folder(const std::string& name);

// The 16-bit sample of channel c at frame t of the generated test tracks.
std::int16_t test_sample(std::uint64_t frame, int channel);

// Writes a 44.1 kHz 16-bit stereo WAV of `frames` test samples.
void write_test_wav(const std::filesystem::path& path, std::uint64_t frames);
void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> read_bytes(const std::filesystem::path& path);

struct StemFile {
    std::vector<unsigned char> header;
    std::vector<float> samples;  // interleaved left, right
};
StemFile read_stem_file(const std::filesystem::path& path);

// What the blended output of stem `stem` must be for a model whose segment output at
// position i is `model(segment_input, stem, channel, i)`: every frame is the weighted mean
// of the segments covering it, added in segment order exactly as the loop adds them.
using SegmentModelFn = float (*)(const std::vector<float>& segment_input, int stem, int channel,
                                 std::size_t i);
std::vector<float> reference_stem(std::uint64_t total_frames, int stem, SegmentModelFn model);

float scale_model(const std::vector<float>& segment_input, int stem, int channel, std::size_t i);

// The file names in a folder, sorted.
std::vector<std::string> folder_listing(const std::filesystem::path& folder);

}  // namespace stem_onnx::testing
