// bench_network [weights_4s weights_6s]
//
// Times chunks of the four- and six-source network on one thread and compares
// each chunk's rate with the machine's single-thread float32 product rate
// measured right before and after it: the better of Eigen's product and the
// engine's own product kernel on the instruction set it chose (AVX-512 where
// the processor has it), so the ratio is a share of what the machine can do. Without arguments the
// two full-size random weight files are generated into a temporary folder. With BENCH_SMOKE set
// every step runs once on the four-source model and no figure means anything: the test suite
// uses it to show the benchmark still runs.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conv.hpp"
#include "flop_count.hpp"
#include "kernel_set.hpp"
#include "machine_label.hpp"
#include "separation/branch_helper.hpp"
#include "separation/kernel_team.hpp"
#include "separation/network.hpp"
#include "separation/stage_blocks.hpp"
#include "stage_tensor.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Processor time of the calling thread: on a shared machine it leaves out the
// time the thread waited for a processor, which wall time does not.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor time of every thread of the process.
double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The machine's single-thread product rate now: a 2048^3 float32 product by
// Eigen (built for AVX2) and by the engine's dispatched kernel (its weights
// packed beforehand, which only favours the reference), the better of two
// runs of each and the better of the two.
double gemm_gflops() {
    constexpr int n = 2048;
    static const Eigen::MatrixXf a = Eigen::MatrixXf::Random(n, n);
    static const Eigen::MatrixXf b = Eigen::MatrixXf::Random(n, n);
    static const separation::packed_conv packed = separation::pack_conv(a, nullptr);
    static Eigen::MatrixXf c(n, n);
    double best = 1e30;
    for (int run = 0; run < 4; ++run) {
        const double start = thread_cpu_seconds();
        if (run % 2 == 0) {
            c.noalias() = a * b;
        } else {
            separation::dense_columns(packed, b.data(), n, n, c.data(), n,
                                      separation::conv_finish::store);
        }
        best = std::min(best, thread_cpu_seconds() - start);
    }
    if (!std::isfinite(c(0, 0))) {
        throw std::runtime_error("the reference product is not finite");
    }
    return 2.0 * n * n * n / best / 1e9;
}

// A "Name: N kB" line of /proc/self/status, in KiB (0 when missing).
long status_kib(const char* name) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    const std::string format = std::string(name) + ": %ld kB";
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, format.c_str(), &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Peak resident size since the last reset_peak_rss.
long peak_rss_kib() {
    return status_kib("VmHWM");
}

// Resident size now.
long resident_kib() {
    return status_kib("VmRSS");
}

// The first three fields of /proc/loadavg and a line end.
std::string load_average() {
    char text[128] = "?";
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fgets(text, sizeof text, file) == nullptr) {
            text[0] = '\0';
        }
        std::fclose(file);
    }
    std::string fields(text);
    std::size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) {
        end = fields.find(' ', end + (i > 0 ? 1 : 0));
    }
    return end == std::string::npos ? fields.substr(0, fields.find('\n')) : fields.substr(0, end);
}

void reset_peak_rss() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

std::string generate_weights(const std::filesystem::path& folder, int stems) {
    const std::string path =
        (folder / ("bench_weights_" + std::to_string(stems) + "s.bin")).string();
    const std::string command = std::string("/usr/bin/python3 ") + TAMBLEWICK_WEIGHT_GENERATOR +
                                " --stems " + std::to_string(stems) + " --seed 7 --out '" + path +
                                "' > /dev/null";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("weight generator failed");
    }
    return path;
}

// The stages of one chunk that took the most processor time, largest first.
void print_stage_times(int sources, std::vector<std::pair<std::string, double>> stages,
                       double total) {
    std::sort(stages.begin(), stages.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    std::printf("%d-source: stages by processor time:", sources);
    for (std::size_t i = 0; i < std::min<std::size_t>(stages.size(), 12); ++i) {
        std::printf(" %s %.2f s (%.0f%%);", stages[i].first.c_str(), stages[i].second,
                    100.0 * stages[i].second / total);
    }
    std::printf(" %s\n", bench::machine_label().c_str());
}

// Processor time of a chunk whose two branches run side by side, estimated
// from the one-thread stage times: each stage that has a twin in the other
// branch costs the longer of the two, everything else stays serial.
double side_by_side_estimate(const std::vector<std::pair<std::string, double>>& stages,
                             double total) {
    const auto time_of = [&stages](const std::string& name) {
        for (const auto& [stage, seconds] : stages) {
            if (stage == name) {
                return seconds;
            }
        }
        return 0.0;
    };
    double saved = 0.0;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        const std::pair<std::string, std::string> twins[] = {
            {"Freq encoder " + n, "Time encoder " + n},
            {"Freq (crosstransformer): layer " + n, "Time (crosstransformer): layer " + n},
            {"Freq: decoder " + n, "Time: decoder " + n}};
        for (const auto& [freq, time] : twins) {
            saved += std::min(time_of(freq), time_of(time));
        }
    }
    return total - saved;
}

// The stages whose four-thread wall time exceeds a quarter of their
// one-thread wall time the most: where a team of four waits or slows down.
void print_scaling_losses(int sources, const std::vector<std::pair<std::string, double>>& one,
                          const std::vector<std::pair<std::string, double>>& four) {
    if (one.size() != four.size()) {
        return;
    }
    std::vector<std::pair<double, std::size_t>> losses;
    for (std::size_t i = 0; i < one.size(); ++i) {
        losses.emplace_back(four[i].second - one[i].second / 4.0, i);
    }
    std::sort(losses.begin(), losses.end(), std::greater<>());
    std::printf("%d-source: four threads' largest losses (stage: wall at 4 / 1 threads):", sources);
    for (std::size_t k = 0; k < std::min<std::size_t>(losses.size(), 8); ++k) {
        const std::size_t i = losses[k].second;
        std::printf(" %s %.3f / %.3f s;", one[i].first.c_str(), four[i].second, one[i].second);
    }
    std::printf(" %s\n", bench::machine_label().c_str());
}

struct model_result {
    double seconds;      // wall time of one chunk
    double cpu_seconds;  // processor time of the same chunk
    double gflop;
    double ratio;  // the chunk's rate over the product rate measured around it
};

// Timed chunks per model; the middle ratio is the model's.
// A smoke run (BENCH_SMOKE set): each step once.
const bool smoke = std::getenv("BENCH_SMOKE") != nullptr;
const int timed_chunks = smoke ? 1 : 3;

model_result run_model(const std::string& weights_path) {
    auto model = std::make_unique<separation::demucs_weights>();
    if (!separation::load_demucs_model(weights_path, *model)) {
        throw std::runtime_error("failed to load model " + weights_path);
    }
    const int sources = model->source_count();
    // The run of chunks is one job, as a song is in the driver; the chunks'
    // large blocks come from the buffers' own arena (the job's keeper holds
    // only blocks made outside a chunk).
    const separation::keep_stage_blocks job(1);
    separation::chunk_buffers buffers(2, separation::chunk_samples_in_use, sources);
    separation::stft_buffers stft_work(buffers.padded_length);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (Eigen::Index t = 0; t < buffers.mix.cols(); ++t) {
        buffers.mix(0, t) = noise(random);
        buffers.mix(1, t) = noise(random);
    }
    // The first chunk of a run also pays for first-touching its working
    // memory; every later chunk of the same run reuses it. Both are shown,
    // the later ones are the figure per chunk.
    const auto no_progress = [](float, const std::string&) {};
    reset_peak_rss();
    const long rss_before = peak_rss_kib();
    auto start = clock_type::now();
    separation::infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f);
    const double first = seconds_since(start);
    // Each progress report closes a stage: the processor time since the
    // previous report is that stage's.
    std::vector<std::pair<std::string, double>> stages;
    double last_report = 0.0;
    long largest_rss = 0;
    std::string largest_rss_stage;
    const auto time_stages = [&](float, const std::string& stage) {
        const double now = thread_cpu_seconds();
        stages.emplace_back(stage, now - last_report);
        last_report = now;
        if (const long rss = resident_kib(); rss > largest_rss) {
            largest_rss = rss;
            largest_rss_stage = stage;
        }
    };
    // A shared machine changes speed within seconds (other guests, clock
    // boost), so every timed chunk is compared with the product rate taken
    // right before and right after it, the better of the two; the model's
    // figure is the middle of its chunks.
    const double gflop = chunk_flops(sources) / 1e9;
    std::vector<model_result> chunks;
    std::vector<std::pair<std::string, double>> first_stages;
    double gemm_before = gemm_gflops();
    for (int i = 0; i < timed_chunks; ++i) {
        stages.clear();
        start = clock_type::now();
        const double cpu_start = thread_cpu_seconds();
        last_report = cpu_start;
        separation::infer_chunk(*model, buffers, stft_work, time_stages, 0.0f, 1.0f);
        const double cpu_seconds = thread_cpu_seconds() - cpu_start;
        const double seconds = seconds_since(start);
        const double gemm_after = gemm_gflops();
        const double gemm = std::max(gemm_before, gemm_after);
        chunks.push_back({seconds, cpu_seconds, gflop, gflop / cpu_seconds / gemm});
        bench::print_labelled(
            bench::kernels_used::engine,
            "%d-source: chunk %d: %.3f s (%.3f s of processor time), %.2f GFLOP/s; product rate "
            "before %.2f, after %.2f GFLOP/s; %.2f of the better",
            sources, i + 1, seconds, cpu_seconds, gflop / cpu_seconds, gemm_before, gemm_after,
            chunks.back().ratio);
        if (i == 0) {
            first_stages = stages;
        }
        gemm_before = gemm_after;
    }
    std::sort(chunks.begin(), chunks.end(),
              [](const model_result& a, const model_result& b) { return a.ratio < b.ratio; });
    const model_result middle = chunks[timed_chunks / 2];
    double staged_seconds = 0.0;
    for (const auto& stage : first_stages) {
        staged_seconds += stage.second;
    }
    print_stage_times(sources, first_stages, staged_seconds);
    bench::print_labelled(
        bench::kernels_used::engine,
        "%d-source: largest resident size at a stage's end: %.0f MiB after \"%s\"", sources,
        largest_rss / 1024.0, largest_rss_stage.c_str());
    const separation::scratch_figures scratch = separation::scratch_figures_of(buffers);
    bench::print_labelled(
        bench::kernels_used::engine,
        "%d-source: stage blocks: %.0f MB laid out by the chunks' plan, %lld laid out off it "
        "(the first chunk's)",
        sources, static_cast<double>(scratch.planned_bytes) / 1e6,
        static_cast<long long>(scratch.blocks_off_plan));
    bench::print_labelled(
        bench::kernels_used::engine,
        "%d-source: %.3f s per chunk (%.3f s of processor time; first chunk %.3f s), %.1f GFLOP "
        "per chunk, %.2f GFLOP/s (%.2f per processor second); %.2f of the product rate",
        sources, middle.seconds, middle.cpu_seconds, first, gflop, gflop / middle.seconds,
        gflop / middle.cpu_seconds, middle.ratio);
    bench::print_labelled(
        bench::kernels_used::engine,
        "%d-source: peak RSS %.0f MiB, %.0f MiB of it for the running chunk (the rest is the model "
        "and the process)",
        sources, peak_rss_kib() / 1024.0, (peak_rss_kib() - rss_before) / 1024.0);

    // The same chunk with one branch on a helper thread, as a block too
    // short for all its threads runs it. On a loaded machine its wall time
    // says little; the estimate from the stage times above does not depend
    // on the load, and the calling thread's processor time (which leaves out
    // its waits for the helper) is a lower bound of the pass's time.
    const double estimate = side_by_side_estimate(first_stages, staged_seconds);
    bench::print_labelled(
        bench::kernels_used::engine,
        "%d-source: two branches side by side, estimated from the stage times: %.3f s "
        "(%.2f of one thread's %.3f s)",
        sources, estimate, estimate / staged_seconds, staged_seconds);
    {
        separation::branch_helper helper;
        if (!smoke) {
            separation::infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f, nullptr,
                                    &helper);  // first touch of the helper's memory
        }
        start = clock_type::now();
        const double caller_start = thread_cpu_seconds();
        const double process_start = process_cpu_seconds();
        separation::infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f, nullptr,
                                &helper);
        const double helped_wall = seconds_since(start);
        const double caller_cpu = thread_cpu_seconds() - caller_start;
        const double both_cpu = process_cpu_seconds() - process_start;
        bench::print_labelled(
            bench::kernels_used::engine,
            "%d-source: with a helper thread for the other branch: calling thread %.3f s of "
            "processor time (%.2f of one thread's %.3f s), both threads %.3f s; wall %.3f s "
            "(%.2f of one thread's wall)",
            sources, caller_cpu, caller_cpu / middle.cpu_seconds, middle.cpu_seconds, both_cpu,
            helped_wall, helped_wall / middle.seconds);

        // Four threads on the one chunk, as the driver runs it: a kernel team
        // of three beside the calling thread. Its wall time is set beside the
        // one-thread chunk's, both taken now, the better of two. On a loaded
        // machine the wall times say little; the share of one thread's
        // processor time that the team can split does not depend on the load.
        double split_seconds = 0.0;
        {
            const separation::split_time_probe probe(&split_seconds);
            const double cpu_start = thread_cpu_seconds();
            separation::infer_chunk(*model, buffers, stft_work, no_progress, 0.0f, 1.0f);
            const double share = split_seconds / (thread_cpu_seconds() - cpu_start);
            bench::print_labelled(
                bench::kernels_used::engine,
                "%d-source: share of one thread's processor time a kernel team splits: %.3f; four "
                "threads at best %.3f of one",
                sources, share, 1.0 - share + share / 4.0);
        }
        separation::kernel_team team(3);
        // Wall time of each stage of a run, in the order of the pass.
        using stage_walls = std::vector<std::pair<std::string, double>>;
        struct timed_run {
            double wall = 1e30;
            double process_seconds = 0.0;
            stage_walls stages;
        };
        const auto run_once = [&](separation::kernel_team* with) {
            const separation::kernel_team_scope scope(with);
            timed_run these;
            auto last = clock_type::now();
            const auto time_stage = [&](float, const std::string& stage) {
                these.stages.emplace_back(stage, seconds_since(last));
                last = clock_type::now();
            };
            const auto t0 = clock_type::now();
            const double p0 = process_cpu_seconds();
            separation::infer_chunk(*model, buffers, stft_work, time_stage, 0.0f, 1.0f);
            these.wall = seconds_since(t0);
            these.process_seconds = process_cpu_seconds() - p0;
            return these;
        };
        // One thread and four alternate, so that both see the machine of the same
        // seconds; the better run of each is the figure (another guest or another
        // session's process on one of the four cores holds up every round of the
        // team, while one thread may find the quietest core), and the pairs' own
        // ratios show the spread.
        timed_run one_best, four_best;
        std::vector<double> pair_ratios;
        for (int pair = 0; pair < (smoke ? 1 : 4); ++pair) {
            timed_run one = run_once(nullptr);
            timed_run four = run_once(&team);
            pair_ratios.push_back(four.wall / one.wall);
            if (one.wall < one_best.wall) {
                one_best = std::move(one);
            }
            if (four.wall < four_best.wall) {
                four_best = std::move(four);
            }
        }
        const double one_wall = one_best.wall;
        const double four_wall = four_best.wall;
        const double process_seconds = four_best.process_seconds;
        const stage_walls& one_stages = one_best.stages;
        const stage_walls& four_stages = four_best.stages;
        const auto [low, high] = std::minmax_element(pair_ratios.begin(), pair_ratios.end());
        std::vector<double> sorted_ratios = pair_ratios;
        std::sort(sorted_ratios.begin(), sorted_ratios.end());
        const double middle_ratio = sorted_ratios.size() % 2 == 1
                                        ? sorted_ratios[sorted_ratios.size() / 2]
                                        : (sorted_ratios[sorted_ratios.size() / 2 - 1] +
                                           sorted_ratios[sorted_ratios.size() / 2]) /
                                              2.0;
        print_scaling_losses(sources, one_stages, four_stages);
        bench::print_labelled(
            bench::kernels_used::engine,
            "%d-source: one chunk on four threads (a kernel team of three): wall %.3f s (%.3f s "
            "of processor time, all threads) against %.3f s on one thread now; load %s",
            sources, four_wall, process_seconds, one_wall, load_average().c_str());
        bench::print_labelled(
            bench::kernels_used::engine,
            "%d-source: ratio: four threads / one thread %.2f (the better of %zu "
            "alternating runs each; the pairs' own ratios %.2f-%.2f, median %.2f)",
            sources, four_wall / one_wall, pair_ratios.size(), *low, *high, middle_ratio);
    }
    return middle;
}

// Each model runs in its own process, so that its peak memory is its own and
// not hidden by pages that an earlier model left behind.
model_result run_model_in_child(const std::string& weights_path) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(channel[0]);
        int status = 0;
        try {
            const model_result r = run_model(weights_path);
            status = write(channel[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_network: %s\n", error.what());
            status = 1;
        }
        std::fflush(stdout);
        _exit(status);
    }
    close(channel[1]);
    model_result r{};
    const bool received = read(channel[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the run of " + weights_path + " failed");
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string paths[2];
        std::filesystem::path temp;
        if (argc == 3) {
            paths[0] = argv[1];
            paths[1] = argv[2];
        } else if (argc == 1) {
            temp = std::filesystem::temp_directory_path() /
                   ("bench_network_" + std::to_string(getpid()));
            std::filesystem::create_directories(temp);
            paths[0] = generate_weights(temp, 4);
            if (!smoke) paths[1] = generate_weights(temp, 6);
        } else {
            std::fputs("usage: bench_network [weights_4s weights_6s]\n", stderr);
            return 2;
        }
        bench::print_labelled(bench::kernels_used::engine,
                              "single-thread float32 GEMM (2048^3): %.2f GFLOP/s", gemm_gflops());
        double worst = 1e30;
        for (const std::string& path : paths) {
            if (path.empty()) continue;  // the smoke run's six-source model
            worst = std::min(worst, run_model_in_child(path).ratio);
        }
        if (!temp.empty()) {
            std::filesystem::remove_all(temp);
        }
        bench::print_labelled(bench::kernels_used::engine, "ratio: %.2f", worst);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_network: %s\n", error.what());
        return 1;
    }
    return 0;
}
