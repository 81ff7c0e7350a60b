// The ONNX exporter on real weight files: the engine's extents and PyTorch's give graphs
// that ONNX Runtime runs to the engine's stems, and other extents are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "lib/onnx_environment.hpp"
#include "lib/onnx_model.hpp"
#include "lib/ort_runtime.hpp"
#include "separation/buffers.hpp"
#include "separation/network.hpp"
#include "separation/weights.hpp"

namespace {

namespace fs = std::filesystem;
// Samples per channel in one chunk: 343980 / 44100 = 7.8 seconds at the rate test_mix uses.
constexpr std::int64_t kChunk = 343'980;
constexpr int kSources = 4;

// Deletes whatever an earlier run left under this name, so tests that share a name would wipe each
// other's files.
fs::path temp_folder(const std::string& name) {
    const fs::path path = fs::path(TW_TEST_TEMP) / name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Single quotes keep spaces and shell characters literal in the std::system commands; the path
// itself must hold no single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs the exporter; its exit status, with its standard error in `errors`.
int export_graph(const fs::path& weights, const fs::path& graph, std::string* errors) {
    // std::system returns only a status, so standard error goes through a file beside the graph
    // and is read back afterwards.
    const fs::path log = graph.string() + ".stderr";
    const std::string command = std::string(TW_PYTHON) + " " + quoted(TW_EXPORTER) + " " +
                                quoted(weights) + " " + quoted(graph) + " >/dev/null 2>" +
                                quoted(log);
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A shell that did not exit normally gives -1, which matches neither the 0 nor the 1 the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_i32(std::vector<char>& out, std::int32_t value) {
    const auto* bytes = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Copies the bytes instead of casting the pointer, because names of any length leave later records
// unaligned. The caller keeps at + 4 within the file.
std::int32_t get_i32(const std::vector<char>& in, std::size_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, in.data() + at, 4);
    return value;
}

// The same weight file with the frequency encoders' convolution and rewrite records as
// PyTorch stores those 2-D convolutions: (C_out, C_in, 8, 1) and (2C, C, 1, 1).
std::vector<char> with_pytorch_extents(const std::vector<char>& file, int* rewritten) {
    // regex_match must cover the whole name, so a name with anything before "encoder" is left
    // alone. Four encoders with two records each give the 8 rewrites the test expects.
    static const std::regex frequency_conv(R"(encoder\.[0-3]\.(conv|rewrite)\.weight)");
    // The four bytes before the first record are copied unchanged.
    std::vector<char> out(file.begin(), file.begin() + 4);
    std::size_t at = 4;
    *rewritten = 0;
    while (at < file.size()) {
        const std::int32_t n_dims = get_i32(file, at);
        const std::int32_t name_length = get_i32(file, at + 4);
        std::vector<std::int32_t> dims;
        std::int64_t count = 1;
        for (int d = 0; d < n_dims; ++d) {
            dims.push_back(get_i32(file, at + 8 + 4 * d));
            count *= dims.back();
        }
        // A record is two 4-byte counts, the extents, the name, then two bytes per value. With
        // three extents the name starts 8 + 4 * 3 = 20 bytes in; extents (48, 4, 8) mean 1536
        // values, or 3072 bytes.
        const std::size_t name_at = at + 8 + 4 * static_cast<std::size_t>(n_dims);
        const std::string name(file.data() + name_at, static_cast<std::size_t>(name_length));
        if (std::regex_match(name, frequency_conv) && n_dims == 3) {
            // A trailing 1 leaves the number of values and their order as they were, so (48, 4, 8)
            // becomes (48, 4, 8, 1) and only the header grows by four bytes.
            dims.push_back(1);
            ++*rewritten;
        }
        put_i32(out, static_cast<std::int32_t>(dims.size()));
        put_i32(out, name_length);
        for (const std::int32_t d : dims) put_i32(out, d);
        const std::size_t values_at = name_at + static_cast<std::size_t>(name_length);
        const std::size_t end = values_at + 2 * static_cast<std::size_t>(count);
        // Name and values lie next to each other, so one copy takes both; it uses the offsets of
        // the old header, not the longer new one.
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(name_at),
                   file.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One chunk of tones and a little deterministic noise, left channel then right.
std::vector<float> test_mix() {
    std::vector<float> mix(2 * kChunk);
    std::uint32_t state = 12345;
    for (std::int64_t t = 0; t < kChunk; ++t) {
        const double time = static_cast<double>(t) / 44100.0;
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run and
        // platform.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 to below 1; shifting and scaling
        // turns that into noise between -0.05 and 0.05.
        const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.1;
        mix[t] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * time) + noise);
        mix[kChunk + t] = static_cast<float>(0.25 * std::sin(2 * M_PI * 331 * time) - noise);
    }
    return mix;
}

// The graph's stems for `mix`, (stem, channel, position), or a failure.
std::vector<float> run_graph(const fs::path& graph, const std::vector<float>& mix) {
    // Each failure is recorded and returns an empty vector, since ASSERT macros cannot be used in
    // a function that returns a value. The caller's size check then ends the test.
    const auto runtime = stem_onnx::OrtRuntime::load(TW_ORT_LIBRARY);
    if (!runtime) {
        ADD_FAILURE() << "ONNX Runtime did not load: " << runtime.error();
        return {};
    }
    const auto environment = stem_onnx::shared_environment(**runtime);
    if (!environment) {
        ADD_FAILURE() << environment.error();
        return {};
    }
    auto session = stem_onnx::create_session(*runtime, *environment, graph.string(), {4, false});
    if (!session) {
        ADD_FAILURE() << "ONNX Runtime refused " << graph << ": " << session.error();
        return {};
    }
    stem_onnx::OnnxModel model{std::move(*session)};
    std::vector<float> input = mix;
    const auto output = stem_onnx::run_segment(model, input);
    if (!output) {
        ADD_FAILURE() << "running " << graph << " failed: " << output.error();
        return {};
    }
    // Copies the values out, so the result does not depend on the model and session that end with
    // this function.
    return {output->values().begin(), output->values().end()};
}

// Runs the same chunk through the engine itself and returns its stems in the layout run_graph
// uses, so the two vectors can be compared index by index.
std::vector<float> run_engine(const fs::path& weights, const std::vector<float>& mix) {
    auto model = std::make_unique<separation::demucs_weights>();
    if (!separation::load_demucs_model(weights.string(), *model)) {
        ADD_FAILURE() << "the engine did not load " << weights;
        return {};
    }
    separation::chunk_buffers buffers(2, static_cast<int>(kChunk), model->source_count());
    separation::stft_buffers stft_work(buffers.padded_length);
    for (std::int64_t t = 0; t < kChunk; ++t)
        for (int c = 0; c < 2; ++c) buffers.mix(c, t) = mix[c * kChunk + t];
    separation::infer_chunk(
        *model, buffers, stft_work, [](float, const std::string&) {}, 0.0f, 1.0f);
    // Flattened as (stem, channel, position): stem 1, channel 1 starts at (1 * 2 + 1) * 343980 =
    // 1031940.
    std::vector<float> out(static_cast<std::size_t>(kSources) * 2 * kChunk);
    for (int s = 0; s < kSources; ++s)
        for (int c = 0; c < 2; ++c)
            for (std::int64_t t = 0; t < kChunk; ++t)
                out[(s * 2 + c) * kChunk + t] = buffers.targets(s, c, t);
    return out;
}

// Signal to difference in dB, 10 log10(sum e^2 / sum (e - o)^2).
double agreement_db(const std::vector<float>& expected, const std::vector<float>& got) {
    double signal = 0, difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        signal += static_cast<double>(expected[i]) * expected[i];
        const double d = static_cast<double>(expected[i]) - got[i];
        difference += d * d;
    }
    // The floor keeps identical vectors from dividing by zero and gives them a very high figure. A
    // NaN in either vector passes through std::max and makes the result NaN, which fails the
    // caller's comparison.
    return 10 * std::log10(signal / std::max(difference, 1e-300));
}

// Writes one generated set of weights in both forms, exports each, and compares both graphs with
// the engine and then with each other.
TEST(OnnxExport, EngineAndPyTorchExtentsExportOneNetworkThatAgreesWithTheEngine) {
    const fs::path work = temp_folder("agreement");
    const fs::path engine_weights = work / "engine-extents.bin";
    const std::string generate = std::string(TW_PYTHON) + " " + quoted(TW_WEIGHT_GENERATOR) +
                                 " --stems 4 --seed 5 --out " + quoted(engine_weights) +
                                 " >/dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
    int rewritten = 0;
    const fs::path torch_weights = work / "pytorch-extents.bin";
    write_bytes(torch_weights, with_pytorch_extents(read_bytes(engine_weights), &rewritten));
    // Had the pattern matched nothing, both files would be identical and the comparison below
    // would prove nothing.
    ASSERT_EQ(rewritten, 8) << "four encoders' conv and rewrite records";

    const std::vector<float> mix = test_mix();
    // The engine loads PyTorch's extents; its stems are the reference for both graphs.
    const std::vector<float> engine = run_engine(torch_weights, mix);
    ASSERT_EQ(engine.size(), static_cast<std::size_t>(kSources * 2 * kChunk));

    std::vector<std::vector<float>> stems;
    for (const fs::path& weights : {engine_weights, torch_weights}) {
        const fs::path graph = work / (weights.stem().string() + ".onnx");
        std::string errors;
        ASSERT_EQ(export_graph(weights, graph, &errors), 0) << weights << ": " << errors;
        stems.push_back(run_graph(graph, mix));
        fs::remove(graph);  // 300 MB each
        ASSERT_EQ(stems.back().size(), engine.size()) << graph;
        EXPECT_GE(agreement_db(engine, stems.back()), 60.0) << graph;
    }
    // The same weights in either extents are the same network, to the bit.
    EXPECT_TRUE(stems[0] == stems[1]);
    // Reached only when no ASSERT has ended the test early; otherwise the files stay until
    // temp_folder clears them on the next run.
    fs::remove_all(work);
}

// `dims` are the extents written into the record, and `shown` is how the exporter's message must
// print them.
struct refused_case {
    std::vector<std::int32_t> dims;
    const char* shown;
};

// A record whose extents are not the tensor's, even after trailing 1s, is refused with
// the tensor's name and both shapes, exit status 1 and no graph.
TEST(OnnxExport, ARecordOfOtherExtentsIsRefusedWithItsNameAndNoGraph) {
    const refused_case cases[] = {
        {{48, 4, 8, 2}, "(48, 4, 8, 2)"},  // a trailing extent that is not 1
        {{4, 48, 8}, "(4, 48, 8)"},        // channels exchanged
        {{48, 32}, "(48, 32)"},            // the right count, another shape
        {{1, 48, 4, 8}, "(1, 48, 4, 8)"},  // a leading 1
        // More than the four extents a record may hold, even when the extra ones are 1.
        {{48, 4, 8, 1, 1}, "(48, 4, 8, 1, 1)"},
        {{48, 4, 8, 1, 1, 2}, "(48, 4, 8, 1, 1, 2)"},
    };
    const fs::path work = temp_folder("refused");
    const std::string name = "encoder.0.conv.weight";
    for (const refused_case& c : cases) {
        // Builds a file with a single record, in the layout with_pytorch_extents reads.
        std::vector<char> file;
        put_i32(file, 0x646D6334);
        put_i32(file, static_cast<std::int32_t>(c.dims.size()));
        put_i32(file, static_cast<std::int32_t>(name.size()));
        std::int64_t count = 1;
        for (const std::int32_t d : c.dims) {
            put_i32(file, d);
            count *= d;
        }
        file.insert(file.end(), name.begin(), name.end());
        // The zero values take exactly the room the extents claim, so the record is not cut short:
        // (48, 4, 8, 2) needs 3072 values, or 6144 bytes.
        file.resize(file.size() + 2 * static_cast<std::size_t>(count), 0);
        const fs::path weights = work / "weights.bin";
        const fs::path graph = work / "graph.onnx";
        write_bytes(weights, file);
        std::string errors;
        // EXPECT lets the remaining cases run after a mismatch, and `shown` tells which one it
        // was.
        EXPECT_EQ(export_graph(weights, graph, &errors), 1) << c.shown;
        EXPECT_NE(errors.find(name), std::string::npos) << errors;
        EXPECT_NE(errors.find(std::string("has extents ") + c.shown), std::string::npos) << errors;
        EXPECT_NE(errors.find("the network needs (48, 4, 8)"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(graph)) << c.shown;
        // A refusal must leave nothing under the temporary name either. The cases share these
        // paths, so a leftover would also show up in the next one.
        EXPECT_FALSE(fs::exists(graph.string() + ".partial")) << c.shown;
    }
    fs::remove_all(work);
}

}  // namespace
