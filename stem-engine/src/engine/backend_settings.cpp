/*
 * Turns the processor count and total memory into thread settings for the two backends, plus a
 * runtime record that can be shown as JSON or text. Memory limits only the in-process budget; the
 * ONNX count follows the processors alone.
 */
#include "stem_engine/backend_settings.hpp"

#include <algorithm>

#include "text/debug_quote.hpp"

namespace stem_engine {
namespace {

std::string optional_text(const std::optional<std::uint64_t>& value) {
    return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

}  // namespace

// Takes the smaller of half the processors and the memory shares, held between 1 and 4. With 8
// processors and 16,000,000,000 bytes, half the memory less 1,400,000,000 leaves 6,600,000,000,
// which holds two shares of 2,800,000,000, so the result is 2. Unknown memory, given as 0, counts
// as one share.
std::size_t in_process_thread_budget(unsigned cpus, std::uint64_t total) {
    std::uint64_t memory_shares = 1;
    if (total != 0) {
        // The comparison before the subtraction keeps a small machine from wrapping round to a
        // huge share count.
        const std::uint64_t half = total / 2;
        memory_shares = (half > 1'400'000'000ull ? half - 1'400'000'000ull : 0) / 2'800'000'000ull;
    }
    const std::uint64_t half_cpus = cpus == 0 ? 1 : cpus / 2;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(std::min(half_cpus, memory_shares), 1), 4));
}

// Half the processors, between 1 and 8: 12 give 6, while 0 or 1 still give 1.
std::size_t onnx_thread_count(unsigned cpus) {
    return std::min<std::size_t>(std::max<std::size_t>(cpus / 2, 1), 8);
}

nlohmann::ordered_json StemsRuntime::to_json() const {
    nlohmann::ordered_json json;
    json["engine"] = engine;
    json["onnxThreads"] =
        onnx_threads ? nlohmann::ordered_json(*onnx_threads) : nlohmann::ordered_json(nullptr);
    json["totalMemoryBytes"] = total_memory_bytes ? nlohmann::ordered_json(*total_memory_bytes)
                                                  : nlohmann::ordered_json(nullptr);
    return json;
}

std::string StemsRuntime::to_text() const {
    return "StemsRuntime { engine: " + debug_quoted(engine) +
           ", onnx_threads: " + optional_text(onnx_threads) +
           ", total_memory_bytes: " + optional_text(total_memory_bytes) + " }";
}

BackendSettings backend_settings_for(unsigned cpus, std::uint64_t total_memory) {
    const std::size_t budget = in_process_thread_budget(cpus, total_memory);
    const std::size_t onnx = onnx_thread_count(cpus);
    BackendSettings settings;
    settings.in_process = BackendOptions{12.0, budget, budget, kSeparableFrames};
    settings.onnx = BackendOptions{std::nullopt, onnx, 8, kSeparableFrames};
    // Total memory stays empty here even when known, so the JSON shows null and the text None.
    settings.runtime = StemsRuntime{"desktop", onnx, std::nullopt};
    return settings;
}

}  // namespace stem_engine
