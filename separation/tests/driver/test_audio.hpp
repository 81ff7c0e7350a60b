// Input audio, output folders and stem file reading for the engine's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "separation.h"

namespace separation::testing {

// Interleaved stereo frames served through the host's read callback.
struct memory_input {
    std::vector<float> samples;  // left, right, left, right, ...
    int reads = 0;
    bool fail = false;

    uint64_t frames() const { return samples.size() / 2; }

    static int read(void* user, uint64_t start, uint64_t count, float* out) {
        auto* input = static_cast<memory_input*>(user);
        ++input->reads;
        if (input->fail) {
            return 0;
        }
        std::memcpy(out, input->samples.data() + 2 * start, count * 2 * sizeof(float));
        return 1;
    }
};

// A call's parameters over an input held in memory: the defaults with the model, the input and
// the output folder set.
inline SeparationParams memory_params(const char* model, memory_input& input, const char* folder) {
    SeparationParams params = separation_default_params();
    params.model_path = model;
    params.read_frames = memory_input::read;
    params.read_user = &input;
    params.total_frames = input.frames();
    params.output_dir = folder;
    return params;
}

// Two unrelated channels with a DC offset and noise, so the normalisation has
// something to take away and give back.
inline memory_input music_like(uint64_t frames, unsigned seed = 3) {
    memory_input input;
    input.samples.resize(2 * frames);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (uint64_t t = 0; t < frames; ++t) {
        const double time = static_cast<double>(t) / 44100.0;
        input.samples[2 * t] =
            0.1f + static_cast<float>(0.4 * std::sin(2 * M_PI * 220.0 * time)) + noise(random);
        input.samples[2 * t + 1] =
            static_cast<float>(0.3 * std::sin(2 * M_PI * 331.0 * time + 1.0)) + noise(random);
    }
    return input;
}

// Right = -left: the mono reference is zero everywhere, so every block has
// mean 0 and standard deviation 1 and reaches the network unscaled.
inline memory_input anti_phase(uint64_t frames) {
    memory_input input;
    input.samples.resize(2 * frames);
    for (uint64_t t = 0; t < frames; ++t) {
        const float value =
            static_cast<float>(0.5 * std::sin(2 * M_PI * 97.0 * static_cast<double>(t) / 44100.0));
        input.samples[2 * t] = value;
        input.samples[2 * t + 1] = -value;
    }
    return input;
}

struct stem_file {
    std::vector<unsigned char> header;
    std::vector<float> samples;

    uint32_t u32(std::size_t offset) const {
        return header[offset] | header[offset + 1] << 8 | header[offset + 2] << 16 |
               static_cast<uint32_t>(header[offset + 3]) << 24;
    }
    uint16_t u16(std::size_t offset) const {
        return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
    }
    std::string tag(std::size_t offset) const {
        return std::string(header.begin() + offset, header.begin() + offset + 4);
    }
};

inline stem_file read_stem_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream)),
                                     std::istreambuf_iterator<char>());
    stem_file file;
    const std::size_t header = std::min<std::size_t>(bytes.size(), 44);
    file.header.assign(bytes.begin(), bytes.begin() + header);
    file.samples.resize((bytes.size() - header) / 4);
    std::memcpy(file.samples.data(), bytes.data() + header, file.samples.size() * 4);
    return file;
}

// A fresh folder under the test's working directory.
inline std::filesystem::path fresh_folder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::current_path() / "driver-test-output" / name;
    std::filesystem::remove_all(folder);
    return folder;
}

}  // namespace separation::testing
