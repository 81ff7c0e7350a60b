/*
 * Creates the inputs of the backend tests and computes the output they must lead to. Samples are a
 * pure function of frame and channel, so write_test_wav can put them into a file and
 * reference_stem can recompute them without reading it. The reference uses the same segment spans
 * and fade weights as the chunking code, but gets its segment outputs from a plain function such
 * as scale_model. The runtime and the generated models are set up on first use and kept for the
 * life of the process. Locations come from TW_ macros that the build has to define.
 */
#include "test_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "chunking/chunked_inference.hpp"

namespace stem_onnx::testing {

std::shared_ptr<const OrtRuntime> test_runtime() {
    // Loaded once per process, and a failed load is kept too: each later call then reports the
    // failure in its own test and returns null.
    static const auto runtime = OrtRuntime::load(TW_ORT_LIBRARY);
    if (!runtime)
        ADD_FAILURE() << "ONNX Runtime did not load from " << TW_ORT_LIBRARY << ": "
                      << runtime.error();
    return runtime ? *runtime : nullptr;
}

const std::filesystem::path& model_folder() {
    // The generator runs on the first call only. If it fails, that one test is marked as failed,
    // and later calls return the same path without a new report.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = std::filesystem::path(TW_TEST_TEMP) / "models";
        // The quotes let the shell accept spaces in the script and folder paths; the paths must
        // not contain a single quote themselves.
        const std::string command =
            std::string(TW_PYTHON) + " '" + TW_MODEL_GENERATOR + "' '" + path.string() + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "generating the test models failed: " << command;
        return path;
    }();
    return folder;
}

std::string model_path(const std::string& file_name) {
    return (model_folder() / file_name).string();
}

std::filesystem::path fresh_folder(const std::string& name) {
    // Tests run in parallel processes: each test gets folders of its own.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and the folder goes under "shared".
    const std::string owner =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "shared";
    const auto path = std::filesystem::path(TW_TEST_TEMP) / owner / name;
    // Removes what an earlier run or an earlier call with the same name left, so listings show
    // only this test's files.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::int16_t test_sample(std::uint64_t frame, int channel) {
    // Gives each frame and channel pair its own number (frame 3, channel 1: 7 plus the constant).
    // The steps after it scramble the bits, with unsigned overflow wrapping as intended, so a
    // shifted frame or swapped channels show up in comparisons.
    std::uint64_t x = frame * 2 + static_cast<std::uint64_t>(channel) + 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(x));
}

namespace {

void put_u16(std::vector<unsigned char>& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

void write_test_wav(const std::filesystem::path& path, std::uint64_t frames) {
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + frames * 4);
    // The size field has 32 bits, so `frames` must stay below 2^30.
    const auto data_size = static_cast<std::uint32_t>(frames * 4);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // Everything after the first eight bytes: 10 frames give 40 data bytes and 76 here.
    put_u32(bytes, data_size + 36);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(bytes, 16);
    put_u16(bytes, 1);
    put_u16(bytes, 2);
    put_u32(bytes, 44'100);
    put_u32(bytes, 44'100 * 4);
    put_u16(bytes, 4);
    put_u16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put_u32(bytes, data_size);
    for (std::uint64_t t = 0; t < frames; ++t) {
        put_u16(bytes, static_cast<std::uint16_t>(test_sample(t, 0)));
        put_u16(bytes, static_cast<std::uint16_t>(test_sample(t, 1)));
    }
    write_bytes(path, bytes);
}

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed assertion returns from this function only; the calling test runs on, marked as
    // failed.
    ASSERT_TRUE(out.good()) << path;
}

std::vector<unsigned char> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads raw bytes without skipping whitespace; a file that cannot be opened gives an empty
    // vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

StemFile read_stem_file(const std::filesystem::path& path) {
    const auto bytes = read_bytes(path);
    StemFile file;
    // A file shorter than 44 bytes yields a short header and no samples instead of a read past the
    // end.
    const std::size_t header_size = std::min<std::size_t>(bytes.size(), 44);
    file.header.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header_size));
    file.samples.resize((bytes.size() - header_size) / 4);
    std::memcpy(file.samples.data(), bytes.data() + header_size, file.samples.size() * 4);
    return file;
}

// Segment input is planar, all of the left channel and then all of the right, unlike the
// interleaved stems.
float scale_model(const std::vector<float>& segment_input, int stem, int channel, std::size_t i) {
    return segment_input[static_cast<std::size_t>(channel) * kSegmentFrames + i] *
           kStemFactors[stem];
}

std::vector<float> reference_stem(std::uint64_t total_frames, int stem, SegmentModelFn model) {
    const auto weights = fade_weights();
    std::vector<float> sums(total_frames * 2, 0.0f);
    std::vector<float> weight_sums(total_frames, 0.0f);
    std::vector<float> segment_input(2 * kSegmentFrames);
    for (std::uint64_t s = 0; s < segment_count(total_frames); ++s) {
        const SegmentSpan span = segment_span(s, total_frames);
        // The last segment can be shorter than the buffer and would otherwise keep samples of the
        // one before it.
        std::fill(segment_input.begin(), segment_input.end(), 0.0f);
        for (std::uint64_t i = 0; i < span.length; ++i)
            for (int c = 0; c < 2; ++c)
                segment_input[c * kSegmentFrames + i] =
                    static_cast<float>(test_sample(span.start + i, c)) / 32768.0f;
        for (std::uint64_t i = 0; i < span.length; ++i) {
            for (int c = 0; c < 2; ++c)
                sums[(span.start + i) * 2 + c] += model(segment_input, stem, c, i) * weights[i];
            // Added once per frame, not per channel, since both channels are divided by the same
            // sum.
            weight_sums[span.start + i] += weights[i];
        }
    }
    // Where two segments overlap with weights 0.25 and 0.75, the frame becomes a * 0.25 + b * 0.75
    // over 1. The lower bound prevents a division by zero.
    for (std::uint64_t t = 0; t < total_frames; ++t)
        for (int c = 0; c < 2; ++c) sums[t * 2 + c] /= std::max(weight_sums[t], 1e-8f);
    return sums;
}

std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the listing comparable with a fixed list.
    std::ranges::sort(names);
    return names;
}

}  // namespace stem_onnx::testing
