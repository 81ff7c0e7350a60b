#include "lib/onnx_environment.hpp"

#include <iostream>
#include <mutex>

namespace stem_onnx {

namespace {

std::mutex environment_mutex;
const ort::Env* environment_slot = nullptr;

// The runtime's log lines are not wanted; the level is still the most detailed so that
// the callback, not the runtime, decides.
void drop_log_message(void*, int, const char*, const char*, const char*, const char*) {}

void warn_without_avx2() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return;
    std::cerr
        << "warning: this processor does not support AVX2, which the prebuilt ONNX Runtime needs; "
           "the application will likely crash with an illegal-instruction error. "
           "A custom build of ONNX Runtime without AVX2 avoids this.\n";
}

}  // namespace

std::expected<const ort::Env*, std::string> shared_environment(const OrtRuntime& runtime) {
    std::lock_guard lock(environment_mutex);
    if (environment_slot) return environment_slot;

    warn_without_avx2();
    const ort::Api& api = runtime.api();
    ort::Env* environment = nullptr;
    if (auto error = runtime.error_of(api.CreateEnvWithCustomLogger(
            drop_log_message, nullptr, ort::kLoggingLevelVerbose, "default", &environment)))
        return std::unexpected(*error);
    // Telemetry is a courtesy to the runtime's maker: when it cannot be switched on, the
    // environment is still good and the separation goes on.
    (void)runtime.error_of(api.EnableTelemetryEvents(environment));
    environment_slot = environment;
    return environment_slot;
}

}  // namespace stem_onnx
