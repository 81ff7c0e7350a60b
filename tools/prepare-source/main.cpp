// Turns an audio file into a prepared 44.1 kHz 16-bit stereo input.wav, the way a
// separation job's preparing stage does, so the pipeline can be checked by hand.
//
//   prepare-source <source path or file:// URL> <output.wav> [--start S --end E]
//
// stdout: the source's PreparedSource JSON, then one JSON line describing the result.
// stderr: the progress events as they would reach the UI, and any error text.

#include <atomic>
#include <iostream>
#include <optional>
#include <string>

#include "stem_engine/job_progress.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/prepare_input.hpp"
#include "stem_engine/probe_source.hpp"
#include "stem_engine/selection.hpp"

namespace {

int usage() {
    std::cerr << "usage: prepare-source <source> <output.wav> [--start SECONDS --end SECONDS]\n";
    return 2;
}

std::optional<double> number_argument(const char* text) {
    try {
        std::size_t used = 0;
        double value = std::stod(text, &used);
        if (used == std::string(text).size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace stem_engine;
    if (argc < 3) return usage();
    const std::string location = argv[1];
    const std::string output = argv[2];
    std::optional<double> start, end;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        std::string flag = argv[i];
        auto value = number_argument(argv[i + 1]);
        if (!value) return usage();
        if (flag == "--start")
            start = value;
        else if (flag == "--end")
            end = value;
        else
            return usage();
    }

    auto probed = probe_source(location);
    if (!probed) {
        std::cerr << probed.error() << "\n";
        return 1;
    }
    std::cout << prepared_source_json(*probed).dump() << std::endl;

    auto selection = check_selection(start, end);
    if (!selection) {
        std::cerr << selection.error() << "\n";
        return 1;
    }
    auto path = normalize_source_path(location);
    std::atomic<bool> cancel{false};
    JobProgress progress(
        [](std::string_view name, const nlohmann::ordered_json& payload) {
            std::cerr << name << " " << payload.dump() << "\n";
        },
        "prepare-source");
    progress.report("preparing", 0);
    auto prepared = prepare_job_input(*path, *selection, output, cancel, progress);
    if (!prepared) {
        std::cerr << prepared.error() << "\n";
        return 1;
    }
    progress.report("preparing", 5);
    nlohmann::ordered_json result;
    result["inputWav"] = output;
    result["frames"] = prepared->frames;
    result["durationSeconds"] = static_cast<double>(prepared->frames) / 44100.0;
    result["sourceRate"] = prepared->source_rate;
    result["keptSourceFrames"] = prepared->kept_frames;
    std::cout << result.dump() << std::endl;
    return 0;
}
