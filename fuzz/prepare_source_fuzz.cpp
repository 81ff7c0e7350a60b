// A separation source through FFmpeg as a job's preparing stage reads it: any bytes are
// probed and prepared into input.wav or refused, never crash.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "bytes_file.hpp"
#include "stem_engine/job_progress.hpp"
#include "stem_engine/prepare_input.hpp"
#include "stem_engine/probe_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stem_engine;
    const std::string& path = tw::fuzz::write_input(data, size, ".audio");
    static const std::string output = "/tmp/tw-fuzz-" + std::to_string(::getpid()) + "-input.wav";
    if (!probe_source(path)) return 0;
    const std::atomic<bool> cancel{false};
    JobProgress progress([](std::string_view, const nlohmann::ordered_json&) {}, "fuzz");
    (void)prepare_job_input(path, std::nullopt, output, cancel, progress);
    return 0;
}
