// Separates a generated track of a given length with a tiny ONNX model through the real
// backend and prints, one "key: value" a line: the segments, the steady wall time per
// segment of the loop and of the model run alone (the difference is the loop's own
// reading, blending and writing), and the process's peak memory after the separation.
// The runtime uses one thread, so that its idle workers do not blur the timing.
//
//   bench_onnx <libonnxruntime.so.1> <model.onnx> <work folder> <minutes>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chunking/chunked_inference.hpp"
#include "lib/onnx_backend.hpp"
#include "lib/onnx_environment.hpp"
#include "lib/onnx_model.hpp"
#include "peak_memory.hpp"

namespace {

using bench_onnx::peak_memory_kib;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_input(const std::filesystem::path& path, std::uint64_t frames) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data_size = static_cast<std::uint32_t>(frames * 4);
    out.write("RIFF", 4);
    u32(data_size + 36);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44'100);
    u32(44'100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data_size);
    std::vector<std::int16_t> block(2 * 4096);
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t count = std::min<std::uint64_t>(4096, frames - done);
        for (std::uint64_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(done + i) / 44'100.0;
            block[2 * i] = static_cast<std::int16_t>(12'000 * std::sin(2 * M_PI * 220 * t));
            block[2 * i + 1] = static_cast<std::int16_t>(12'000 * std::sin(2 * M_PI * 331 * t));
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(4 * count));
        done += count;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(
            stderr,
            "usage: bench_onnx <libonnxruntime.so.1> <model.onnx> <work folder> <minutes>\n");
        return 2;
    }
    auto runtime = stem_onnx::OrtRuntime::load(argv[1]);
    if (!runtime) {
        std::fprintf(stderr, "%s\n", runtime.error().c_str());
        return 1;
    }
    const std::filesystem::path folder = argv[3];
    const double minutes = std::stod(argv[4]);
    const auto frames = static_cast<std::uint64_t>(std::llround(minutes * 60 * 44'100));
    std::filesystem::create_directories(folder);
    write_input(folder / "input.wav", frames);

    const stem_onnx::OnnxBackend backend(*runtime, {std::nullopt, 4, 8});
    std::atomic<bool> cancel{false};
    const stem_engine::SeparationRequest request{.segment_seconds = std::nullopt,
                                                 .model_path = argv[2],
                                                 .input_wav = (folder / "input.wav").string(),
                                                 .output_dir = folder.string(),
                                                 .cancel = cancel,
                                                 .threads = 1};
    std::vector<Clock::time_point> segment_ends;
    stem_engine::SeparationProgressCallback progress = [&](float) {
        segment_ends.push_back(Clock::now());
    };
    const auto start = Clock::now();
    auto separated = backend.separate(request, progress);
    const double separation_seconds = seconds_since(start);
    const long peak_kib = peak_memory_kib();
    if (!separated) {
        std::fprintf(stderr, "separation failed: %s\n", separated.error().text.c_str());
        return 1;
    }
    const std::uint64_t segments = segment_ends.size();
    if (segments < 2) {
        std::fprintf(stderr, "the track needs at least two segments\n");
        return 1;
    }
    // Steady state: from the end of the first segment to the end of the last.
    const double per_segment_ms =
        1000 * std::chrono::duration<double>(segment_ends.back() - segment_ends.front()).count() /
        static_cast<double>(segments - 1);

    // The model alone, on the same session settings, over as many segments.
    auto environment = stem_onnx::shared_environment(**runtime);
    auto session = stem_onnx::create_session(*runtime, *environment, argv[2], {1, false});
    if (!session) {
        std::fprintf(stderr, "session failed: %s\n", session.error().c_str());
        return 1;
    }
    stem_onnx::OnnxModel model{std::move(*session)};
    std::vector<float> input(2 * stem_onnx::kSegmentFrames, 0.25f);
    if (!stem_onnx::run_segment(model, input)) return 1;  // warm-up
    const auto run_start = Clock::now();
    for (std::uint64_t s = 0; s < segments; ++s) {
        if (!stem_onnx::run_segment(model, input)) return 1;
    }
    const double run_ms = 1000 * seconds_since(run_start) / static_cast<double>(segments);
    std::printf("minutes: %.1f\n", minutes);
    std::printf("frames: %llu\n", static_cast<unsigned long long>(frames));
    std::printf("segments: %llu\n", static_cast<unsigned long long>(segments));
    std::printf("separation seconds: %.3f\n", separation_seconds);
    std::printf("first segment seconds: %.3f\n",
                std::chrono::duration<double>(segment_ends.front() - start).count());
    std::printf("per segment ms: %.2f\n", per_segment_ms);
    std::printf("model run ms: %.2f\n", run_ms);
    std::printf("loop overhead ms: %.2f\n", per_segment_ms - run_ms);
    std::printf("peak memory KiB: %ld\n", peak_kib);
    return 0;
}
