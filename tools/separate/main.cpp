// separate: runs the separation engine on a 44,100 Hz 16-bit stereo WAV file.
//
//   separate <weights.bin> <input.wav> <output folder> [--threads N] [--segment SECONDS]
//            [--quiet | --verbose]
//   separate <weights.bin> <input.wav> <output folder> N
//
// The second form is the stem service's sidecar command line (N threads), so the tool can
// stand in for a sidecar.
//
// Progress goes to standard error; the engine's own log lines go to standard
// output (errors to standard error). --quiet keeps only errors, warnings and
// the final line; --verbose adds the engine's per-chunk stage lines. The last
// line on standard error gives the wall time, the real-time factor (wall time
// / audio duration) and the process's peak resident memory.
//
// The exit code is the engine's status (separation.h: 0 done, 1 to 6 what failed), so a
// caller tells the failures apart as the stem service does; an input that cannot be read is
// status 3 too, and a wrong command line 64.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pcm_wav_input.hpp"
#include "separation.h"

namespace {

void print_progress(void*, float fraction) {
    std::fprintf(stderr, "progress %5.1f%%\n", static_cast<double>(fraction) * 100.0);
}

int usage() {
    std::fprintf(stderr,
                 "usage: separate <weights.bin> <input.wav> <output folder> [--threads N] "
                 "[--segment SECONDS] [--quiet | --verbose]\n");
    return 64;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    int threads = 1;
    double segment_seconds = 12.0;
    int log_level = SEPARATION_LOG_INFO;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (i == 4 && !option.empty() &&
            option.find_first_not_of("0123456789") == std::string::npos) {
            threads = std::atoi(option.c_str());
            continue;
        }
        if (option == "--quiet" || option == "--verbose") {
            log_level = option == "--quiet" ? SEPARATION_LOG_WARNING : SEPARATION_LOG_DEBUG;
            continue;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        if (option == "--threads") {
            threads = std::atoi(argv[++i]);
        } else if (option == "--segment") {
            segment_seconds = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    pcm_wav_input input(argv[2]);
    if (!input.ok()) {
        std::fprintf(stderr, "separate: %s\n", input.error().c_str());
        return SEPARATION_INPUT_OR_EXCEPTION;
    }
    separation_set_log(nullptr, nullptr, log_level);
    const bool show_progress = log_level <= SEPARATION_LOG_INFO;
    char error[512] = {};
    const auto start = std::chrono::steady_clock::now();
    SeparationParams params = separation_default_params();
    params.model_path = argv[1];
    params.read_frames = pcm_wav_input::read;
    params.read_user = &input;
    params.total_frames = input.frames();
    params.output_dir = argv[3];
    params.threads = threads;
    params.segment_seconds = segment_seconds;
    params.progress = show_progress ? print_progress : nullptr;
    const SeparationStatus status = separate_audio(&params, error, sizeof error);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != SEPARATION_OK) {
        std::fprintf(stderr, "separate: status %d: %s\n", status, error);
        return status;
    }
    const double duration = static_cast<double>(input.frames()) / 44100.0;
    std::fprintf(
        stderr,
        "done: audio %.1f s, threads %d, wall %.2f s, real-time factor %.3f, peak RSS %.0f MiB\n",
        duration, threads, wall, wall / duration, static_cast<double>(peak_rss_kib()) / 1024.0);
    return 0;
}
