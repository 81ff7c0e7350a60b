// Small helpers shared by the network tests: weight files built in memory,
// seeded random tensors and nested-loop references.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "loader.hpp"
#include "separation/weights.hpp"

namespace separation::testing {

inline uint16_t to_half(float value) {
    return Eigen::half(value).x;
}

// Bytes of a weight file: a magic, then records appended one by one.
class weight_file_bytes {
public:
    explicit weight_file_bytes(uint32_t magic) { put(magic); }
    weight_file_bytes() = default;

    template <class T>
    weight_file_bytes& put(T value) {
        const char* p = reinterpret_cast<const char*>(&value);
        bytes.append(p, sizeof value);
        return *this;
    }

    // One record with row-major values (missing values are written as 0).
    weight_file_bytes& record(const std::string& name, const std::vector<int32_t>& dims,
                              const std::vector<float>& values = {}) {
        put<int32_t>(static_cast<int32_t>(dims.size()));
        put<int32_t>(static_cast<int32_t>(name.size()));
        int64_t count = 1;
        for (int32_t d : dims) {
            put<int32_t>(d);
            count *= d;
        }
        bytes += name;
        for (int64_t i = 0; i < count; ++i) {
            put<uint16_t>(to_half(
                i < static_cast<int64_t>(values.size()) ? values[static_cast<size_t>(i)] : 0.0f));
        }
        return *this;
    }

    // The files this process wrote, removed when it ends (a full model is 81 MB, and
    // every run of the suite writes some thirty files).
    static std::vector<std::string>& written_files() {
        static struct registry {
            std::vector<std::string> paths;
            ~registry() {
                for (const std::string& path : paths) std::remove(path.c_str());
            }
        } files;
        return files.paths;
    }

    // Written under the running test's name, so that test processes running
    // side by side never share a file.
    std::string write(const std::string& file_name) const {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string unique =
            test != nullptr ? std::string(test->test_suite_name()) + "_" + test->name() + "_" : "";
        for (char& c : unique) {
            if (c == '/') c = '_';
        }
        // The process too: ctest runs one binary's tests in several processes at once
        // (each on its own, and the whole binary again under another kernel set).
        const std::string path =
            ::testing::TempDir() + std::to_string(::getpid()) + "_" + unique + file_name;
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written_files().push_back(path);
        return path;
    }

    std::string bytes;
};

constexpr uint32_t four_source_magic = 0x646D6334u;
constexpr uint32_t six_source_magic = 0x646D6336u;

// A complete model file with seeded random values scaled by 1 / sqrt(fan-in)
// for multi-axis weights, so that activations stay of order one.
inline weight_file_bytes full_model_bytes(bool four_sources, unsigned seed,
                                          const std::string& skip = {}) {
    weight_file_bytes file(four_sources ? four_source_magic : six_source_magic);
    std::mt19937 random(seed);
    for (const tensor_spec& described : model_tensor_specs(four_sources)) {
        if (described.name == skip) {
            continue;
        }
        std::vector<int32_t> dims(described.dims.begin(), described.dims.end());
        int64_t count = 1;
        for (int64_t d : described.dims) {
            count *= d;
        }
        const bool is_scale = described.name.find("norm") != std::string::npos ||
                              described.name.find(".1.weight") != std::string::npos ||
                              described.name.find(".4.weight") != std::string::npos;
        const float spread = described.dims.size() > 1
                                 ? 1.0f / std::sqrt(static_cast<float>(count / described.dims[0]))
                                 : 0.1f;
        std::normal_distribution<float> noise(is_scale ? 1.0f : 0.0f, spread);
        std::vector<float> values(static_cast<size_t>(count));
        for (float& v : values) {
            v = noise(random);
        }
        file.record(described.name, dims, values);
    }
    return file;
}

inline void fill_random(float* data, int64_t count, unsigned seed, float scale = 1.0f) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, scale);
    for (int64_t i = 0; i < count; ++i) {
        data[i] = noise(random);
    }
}

template <class Tensor>
void fill_random(Tensor& t, unsigned seed, float scale = 1.0f) {
    fill_random(t.data(), t.size(), seed, scale);
}

inline double gelu_reference(double v) {
    return 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
}
inline double sigmoid_reference(double v) {
    return 1.0 / (1.0 + std::exp(-v));
}

}  // namespace separation::testing
