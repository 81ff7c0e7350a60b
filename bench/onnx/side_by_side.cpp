// One side of the engine / ONNX Runtime comparison per process, so each side's peak
// memory is its own: one chunk through the separation engine or through the ONNX
// backend's model run, or a whole song through the ONNX backend. Prints
// "key: value" lines and writes the chunk's stems as raw 32-bit floats (stem, channel,
// position). Both chunk sides are timed alike: the first call (a fresh session or fresh
// buffers: first touches of memory, the runtime's memory patterns) is printed apart,
// then the best and the median of `runs` (at least 3) further calls.
//
//   bench_onnx_side engine-chunk <weights.bin> <mix.f32> <threads> <runs> <out.f32>
//   bench_onnx_side onnx-chunk <libonnxruntime.so.1> <model.onnx> <mix.f32> <threads> <runs>
//                   <out.f32>
//   bench_onnx_side onnx-song <libonnxruntime.so.1> <model.onnx> <input.wav> <threads> <out dir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/onnx_backend.hpp"
#include "lib/onnx_environment.hpp"
#include "lib/onnx_model.hpp"
#include "peak_memory.hpp"
#include "separation/kernel_team.hpp"
#include "separation/network.hpp"

namespace {

using bench_onnx::peak_memory_kib;

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kChunk = 343'980;

std::optional<std::vector<float>> read_mix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> mix(2 * kChunk);
    in.read(reinterpret_cast<char*>(mix.data()), static_cast<std::streamsize>(4 * mix.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(4 * mix.size())) return std::nullopt;
    return mix;
}

bool write_values(const std::string& path, const float* values, std::size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(4 * count));
    return static_cast<bool>(out);
}

constexpr int kLeastRuns = 3;

struct call_times {
    double first = 0;   // the warm-up call
    double best = 0;    // of the calls after it
    double median = 0;  // of the calls after it
    // Processor time of the process's threads, the same way.
    double first_cpu = 0;
    double best_cpu = 0;
    double median_cpu = 0;
};

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall and processor seconds of one call.
std::pair<double, double> seconds_of(const std::function<bool()>& run, bool* ok) {
    const auto start = Clock::now();
    const double cpu_start = process_cpu_seconds();
    *ok = run();
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            process_cpu_seconds() - cpu_start};
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One warm-up call, then `runs` timed calls; nothing when a call fails.
std::optional<call_times> time_calls(int runs, const std::function<bool()>& run) {
    bool ok = false;
    call_times times;
    std::tie(times.first, times.first_cpu) = seconds_of(run, &ok);
    if (!ok) return std::nullopt;
    std::vector<double> steady;
    std::vector<double> steady_cpu;
    for (int r = 0; r < runs; ++r) {
        const auto [wall, cpu] = seconds_of(run, &ok);
        if (!ok) return std::nullopt;
        steady.push_back(wall);
        steady_cpu.push_back(cpu);
    }
    if (steady.empty()) {  // a smoke run: the first call is all there is
        times.best = times.median = times.first;
        times.best_cpu = times.median_cpu = times.first_cpu;
        return times;
    }
    times.best = *std::min_element(steady.begin(), steady.end());
    times.median = median_of(steady);
    times.best_cpu = *std::min_element(steady_cpu.begin(), steady_cpu.end());
    times.median_cpu = median_of(steady_cpu);
    return times;
}

// A smoke run (BENCH_SMOKE set) only shows that every step still runs: the first call is
// enough there.
std::optional<int> run_count(const char* text) {
    const int runs = std::atoi(text);
    const int least = std::getenv("BENCH_SMOKE") != nullptr ? 0 : kLeastRuns;
    if (runs < least) {
        std::fprintf(stderr, "runs: %s; a steady time needs at least %d calls after the first\n",
                     text, least);
        return std::nullopt;
    }
    return runs;
}

int report(std::optional<call_times> times) {
    if (!times) return 1;
    std::printf("first call seconds: %.3f\nbest seconds: %.3f\nmedian seconds: %.3f\n",
                times->first, times->best, times->median);
    std::printf(
        "first call processor seconds: %.3f\nbest processor seconds: %.3f\n"
        "median processor seconds: %.3f\n",
        times->first_cpu, times->best_cpu, times->median_cpu);
    std::printf("peak memory KiB: %ld\n", peak_memory_kib());
    return 0;
}

int report_song(double seconds) {
    std::printf("seconds: %.3f\npeak memory KiB: %ld\n", seconds, peak_memory_kib());
    return 0;
}

int engine_chunk(char** argv) {
    auto model = std::make_unique<separation::demucs_weights>();
    if (!separation::load_demucs_model(argv[2], *model)) {
        std::fprintf(stderr, "failed to load %s\n", argv[2]);
        return 1;
    }
    const auto mix = read_mix(argv[3]);
    if (!mix) {
        std::fprintf(stderr, "%s: expected %lld float32 values\n", argv[3],
                     static_cast<long long>(2 * kChunk));
        return 1;
    }
    const int threads = std::stoi(argv[4]);
    const auto runs = run_count(argv[5]);
    if (!runs) return 2;
    separation::chunk_buffers buffers(2, static_cast<int>(kChunk), model->source_count());
    separation::stft_buffers stft_work(buffers.padded_length);
    for (std::int64_t t = 0; t < kChunk; ++t)
        for (int c = 0; c < 2; ++c) buffers.mix(c, t) = (*mix)[c * kChunk + t];
    // Several threads on one chunk as the driver runs it: a kernel team beside the caller.
    std::unique_ptr<separation::kernel_team> team;
    if (threads > 1) team = std::make_unique<separation::kernel_team>(threads - 1);
    const separation::kernel_team_scope scope(team.get());
    // The calls share the buffers, as the driver runs a part's chunks: from the second call on,
    // the chunk's large blocks lie where the first call's plan put them.
    const auto times = time_calls(*runs, [&] {
        separation::infer_chunk(
            *model, buffers, stft_work, [](float, const std::string&) {}, 0.0f, 1.0f);
        return true;
    });
    const int sources = model->source_count();
    std::vector<float> out(static_cast<std::size_t>(sources) * 2 * kChunk);
    for (int s = 0; s < sources; ++s)
        for (int c = 0; c < 2; ++c)
            for (std::int64_t t = 0; t < kChunk; ++t)
                out[(s * 2 + c) * kChunk + t] = buffers.targets(s, c, t);
    if (!write_values(argv[6], out.data(), out.size())) return 1;
    return report(times);
}

std::expected<std::shared_ptr<const stem_onnx::OrtRuntime>, std::string> load_runtime(
    const char* path) {
    return stem_onnx::OrtRuntime::load(path);
}

int onnx_chunk(char** argv) {
    auto runtime = load_runtime(argv[2]);
    if (!runtime) {
        std::fprintf(stderr, "%s\n", runtime.error().c_str());
        return 1;
    }
    auto mix = read_mix(argv[4]);
    if (!mix) {
        std::fprintf(stderr, "%s: expected %lld float32 values\n", argv[4],
                     static_cast<long long>(2 * kChunk));
        return 1;
    }
    auto environment = stem_onnx::shared_environment(**runtime);
    if (!environment) {
        std::fprintf(stderr, "%s\n", environment.error().c_str());
        return 1;
    }
    const auto threads = static_cast<std::size_t>(std::stoi(argv[5]));
    const auto runs = run_count(argv[6]);
    if (!runs) return 2;
    auto session = stem_onnx::create_session(*runtime, *environment, argv[3], {threads, false});
    if (!session) {
        std::fprintf(stderr, "session failed: %s\n", session.error().c_str());
        return 1;
    }
    stem_onnx::OnnxModel model{std::move(*session)};
    std::vector<float> last;
    const auto times = time_calls(*runs, [&] {
        std::vector<float> input = *mix;
        auto output = stem_onnx::run_segment(model, input);
        if (!output) {
            std::fprintf(stderr, "run failed: %s\n", output.error().c_str());
            return false;
        }
        last.assign(output->values().begin(), output->values().end());
        return true;
    });
    if (!times || !write_values(argv[7], last.data(), last.size())) return 1;
    return report(times);
}

int onnx_song(char** argv) {
    auto runtime = load_runtime(argv[2]);
    if (!runtime) {
        std::fprintf(stderr, "%s\n", runtime.error().c_str());
        return 1;
    }
    const auto threads = static_cast<std::size_t>(std::stoi(argv[5]));
    std::filesystem::create_directories(argv[6]);  // the backend writes into an existing folder
    const stem_onnx::OnnxBackend backend(*runtime, {std::nullopt, threads, threads});
    std::atomic<bool> cancel{false};
    const stem_engine::SeparationRequest request{.segment_seconds = std::nullopt,
                                                 .model_path = argv[3],
                                                 .input_wav = argv[4],
                                                 .output_dir = argv[6],
                                                 .cancel = cancel,
                                                 .threads = threads};
    stem_engine::SeparationProgressCallback progress = [](float) {};
    const auto start = Clock::now();
    auto separated = backend.separate(request, progress);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!separated) {
        std::fprintf(stderr, "separation failed: %s\n", separated.error().text.c_str());
        return 1;
    }
    return report_song(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "engine-chunk" && argc == 7) return engine_chunk(argv);
    if (mode == "onnx-chunk" && argc == 8) return onnx_chunk(argv);
    if (mode == "onnx-song" && argc == 7) return onnx_song(argv);
    std::fprintf(stderr,
                 "usage: bench_onnx_side engine-chunk <weights> <mix.f32> <threads> <runs> <out>\n"
                 "       bench_onnx_side onnx-chunk <lib> <model.onnx> <mix.f32> <threads> <runs> "
                 "<out>\n"
                 "       bench_onnx_side onnx-song <lib> <model.onnx> <input.wav> <threads> "
                 "<out dir>\n");
    return 2;
}
