/*
 * Checks the thread counts derived from processors and memory, and the registry that builds one
 * shared engine on first use. FakeHost supplies fixed folders and can be told to fail, so the
 * resulting paths and the error route are predictable. The registry tests call ensure_stem_engine,
 * then compare the shared state it hands out with what get_stem_engine_state reports. They cover
 * repeated calls, eight threads at once and a retry after a failure.
 */
#include "stem_engine/engine.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/system_info.hpp"
#include "stem_engine/log.hpp"

using namespace stem_engine;

namespace {

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

class FakeHost : public EngineHost {
public:
    std::expected<std::filesystem::path, std::string> app_data_dir() const override {
        // Only the data folder can fail; the cache folder always resolves, so a failing host stops
        // engine creation at this one lookup.
        if (fail) return std::unexpected("no data folder");
        return std::filesystem::path("/data/app");
    }
    std::expected<std::filesystem::path, std::string> app_cache_dir() const override {
        return std::filesystem::path("/cache/app");
    }
    EngineEvents event_sink() const override { return {}; }
    bool fail = false;
};

}  // namespace

TEST(stem_ThreadBudget, FollowsProcessorsAndMemory) {
    struct {
        unsigned cpus;
        std::uint64_t memory;
        // Here t is the in-process thread count and n the onnx one. In these rows n is half the
        // processors, kept between 1 and 8: 12 gives 6, 64 gives 8, and 0 or 1 gives 1. The value
        // of t also depends on memory and goes no higher than 4 or n, so 6 processors with 64 GiB
        // give 3.
        std::size_t t, n;
    } cases[] = {{8, 16 * GiB, 2, 4},
                 {8, 32 * GiB, 4, 4},
                 {8, 8 * GiB, 1, 4},
                 {4, 4 * GiB, 1, 2},
                 {12, 16 * GiB, 2, 6},
                 {16, 64 * GiB, 4, 8},
                 {1, 16 * GiB, 1, 1},
                 {2, 0, 1, 1},
                 {0, 16 * GiB, 1, 1},
                 {64, 64 * GiB, 4, 8},
                 {64, 13'999'999'999ull, 1, 8},
                 {8, 25'200'000'000ull, 4, 4},
                 {8, 25'199'999'999ull, 3, 4},
                 {6, 64 * GiB, 3, 3}};
    for (auto c : cases) {
        EXPECT_EQ(in_process_thread_budget(c.cpus, c.memory), c.t) << c.cpus << " " << c.memory;
        EXPECT_EQ(onnx_thread_count(c.cpus), c.n) << c.cpus;
    }
}

TEST(stem_ThreadBudget, SettingsAndRuntimeOnAnEightCoreMachine) {
    auto settings = backend_settings_for(8, 16 * GiB);
    // The 2 threads here and the 4 for onnx match the table row for 8 processors and 16 GiB.
    EXPECT_EQ(settings.in_process, (BackendOptions{12.0, 2, 2, 39'690'000}));
    EXPECT_EQ(settings.onnx, (BackendOptions{std::nullopt, 4, 8, 39'690'000}));
    EXPECT_EQ(
        settings.runtime.to_text(),
        "StemsRuntime { engine: \"desktop\", onnx_threads: Some(4), total_memory_bytes: None }");
    // The memory figure passed in shapes the thread count but is not reported: the text form shows
    // None and the JSON form null.
    EXPECT_EQ(settings.runtime.to_json().dump(),
              R"({"engine":"desktop","onnxThreads":4,"totalMemoryBytes":null})");
}

TEST(stem_ThreadBudget, LinuxStandInsReportTheMachine) {
    EXPECT_GT(logical_processor_count(), 0u);
    EXPECT_GT(total_physical_memory(), 64ull * 1024 * 1024);
}

TEST(stem_StemEngine, IsCreatedOnceAndSharedByCopies) {
    std::vector<std::string> lines;
    // The sink captures the local vector by reference, so it is cleared before the first ASSERT,
    // which could return early and leave it pointing at a dead object.
    set_log_sink([&](LogLevel level, std::string_view target, std::string_view message) {
        if (level == LogLevel::info && target == "app_lib::stems") lines.emplace_back(message);
    });
    StemEngineRegistry registry;
    registry.processor_count = [] { return 8u; };
    registry.total_memory = [] { return 16 * GiB; };
    FakeHost host;
    EXPECT_FALSE(registry.get_stem_engine_state());

    auto first = registry.ensure_stem_engine(host);
    auto second = registry.ensure_stem_engine(host);
    set_log_sink({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->shared, second->shared);
    EXPECT_EQ(first->models_dir, "/data/app/models");
    EXPECT_EQ(first->jobs_dir, "/cache/app/stems");
    EXPECT_EQ(first->inputs_dir, "/cache/app/stems-inputs");
    EXPECT_EQ(first->backend->name(), "dispatch:none");
    EXPECT_EQ(first->sidecar->resolve().error(), "No desktop sidecar selected");
    // Two ensure calls but a single line: the engine is logged when it is created, not each time
    // it is handed out.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Stem engine: StemsRuntime { engine: \"desktop\", onnx_threads: Some(4), "
              "total_memory_bytes: None }");
    EXPECT_EQ(registry.runtime()->onnx_threads, 4u);

    // A job registered through one copy is seen through the other.
    {
        // The inner block releases this lock before the second copy locks the same mutex below.
        std::lock_guard lock(first->shared->jobs_mutex);
        first->shared->jobs.emplace("job-1", SeparationJob{});
    }
    std::lock_guard lock(second->shared->jobs_mutex);
    EXPECT_EQ(second->shared->jobs.count("job-1"), 1u);
}

TEST(stem_StemEngine, ConcurrentFirstCallsShareOneEngine) {
    StemEngineRegistry registry;
    FakeHost host;
    std::vector<std::shared_ptr<StemEngineShared>> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop keeps changing it. Each thread writes its
    // own element of a vector sized beforehand, so the writes need no lock, and the joins finish
    // before anything is read.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = registry.ensure_stem_engine(host)->shared; });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, registry.get_stem_engine_state()->shared);
}

TEST(stem_StemEngine, AFolderErrorRegistersNothing) {
    StemEngineRegistry registry;
    FakeHost host;
    host.fail = true;
    auto engine = registry.ensure_stem_engine(host);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), "no data folder");
    EXPECT_FALSE(registry.get_stem_engine_state());
    EXPECT_FALSE(registry.runtime());
    // The failure is not remembered: once the host recovers, the same registry creates the engine
    // on the next call.
    host.fail = false;
    EXPECT_TRUE(registry.ensure_stem_engine(host));
}
