/*
 * Ties one process-wide stem engine to the host. ensure_stem_engine connects the engine's log, has
 * the registry create the engine over an AppEngineHost and starts a single sweep of stale files;
 * later calls get the engine that exists. Events flow from the engine through event_sink to the
 * pages until the closing flag is set at exit. The stop functions only look the engine up, so
 * ending a page or the program does not create one.
 */
#include "app_engine.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/logging.h"
#include "panic.h"
#include "stem_engine/log.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/separation_commands.hpp"
#include "stem_engine/stale_sweep.hpp"
#include "stem_inprocess/inprocess_backend.hpp"
#include "stem_onnx/onnx_backend.hpp"

namespace tw::app {
namespace {

namespace se = stem_engine;

// Set at exit: a job still winding down sends nothing to windows that are going away.
std::atomic<bool> closing{false};

host::LogLevel host_level(se::LogLevel level) {
    switch (level) {
        case se::LogLevel::error:
            return host::LogLevel::Error;
        case se::LogLevel::warn:
            return host::LogLevel::Warn;
        case se::LogLevel::info:
            return host::LogLevel::Info;
        case se::LogLevel::debug:
            return host::LogLevel::Debug;
    }
    // Reached only by a value outside the enumerators above.
    return host::LogLevel::Debug;
}

class AppEngineHost final : public se::EngineHost {
public:
    explicit AppEngineHost(host::App& app) : app_(app) {}
    std::expected<std::filesystem::path, std::string> app_data_dir() const override {
        return known(app_.paths().folders().app_data, "application data");
    }
    std::expected<std::filesystem::path, std::string> app_cache_dir() const override {
        return known(app_.paths().folders().app_cache, "application cache");
    }
    // Sends the payload to every page; failures are dropped.
    se::EngineEvents event_sink() const override {
        // The sink captures the App and not this object, because ensure_stem_engine passes a
        // temporary AppEngineHost that is gone once the call ends, while the engine may send
        // events long after. The App itself must outlive every use of the sink.
        host::App* app = &app_;
        return [app](std::string_view name, const nlohmann::ordered_json& payload) {
            if (closing.load()) return;
            try {
                app->emit_event(name, payload);
            } catch (...) {
            }
        };
    }

private:
    static std::expected<std::filesystem::path, std::string> known(const std::filesystem::path& p,
                                                                   const char* what) {
        // An empty path means the host does not know the folder; as an error it cannot be mistaken
        // for a relative path.
        if (p.empty()) return std::unexpected(std::string("unknown path: the ") + what + " folder");
        return p;
    }
    host::App& app_;
};

// The dispatcher over both engines: in-process for GGML files, ONNX Runtime for ONNX.
std::shared_ptr<const se::SeparationBackend> both_backends(const se::BackendSettings& settings) {
    return std::make_shared<const se::EngineDispatch>(
        std::make_shared<const stem_inprocess::InProcessBackend>(settings.in_process),
        stem_onnx::load_onnx_backend(settings.onnx));
}

se::StemEngineRegistry& registry() {
    // Allocated once and not deleted, so detached stem tasks still running while the process exits
    // do not meet a destroyed registry.
    static auto* r = new se::StemEngineRegistry(both_backends);
    return *r;
}

}  // namespace

std::expected<se::StemEngine, std::string> ensure_stem_engine(host::App& app) {
    static std::once_flag log_sink;
    // Comes before the engine is created, so that lines logged during creation reach the host's
    // log too.
    std::call_once(log_sink, [] {
        se::set_log_sink([](se::LogLevel level, std::string_view target, std::string_view message) {
            host::log(host_level(level), target, message);
        });
    });
    // Has to be read before the next line, after which the engine exists either way.
    const bool existed = registry().get_stem_engine_state().has_value();
    auto engine = registry().ensure_stem_engine(AppEngineHost(app));
    if (!engine || existed) return engine;
    // The first engine of the run: one pass over the stale jobs and inputs.
    static std::once_flag sweep;
    // Two first callers can both have seen no engine; the flag still lets one sweep start.
    // std::thread copies its arguments, so the detached sweep does not depend on this call's
    // locals.
    std::call_once(sweep, [&] {
        try {
            // judged by when it was asked for: a split or import this run starts before the
            // thread runs is newer, and stays
            std::thread(se::sweep_stale_stem_files, *engine, std::chrono::system_clock::now())
                .detach();
        } catch (const std::system_error&) {
            fatal_error("failed to spawn thread");
        }
    });
    return engine;
}

se::StemsRuntime stems_runtime() {
    // Before an engine has been created this is a default value, which is why the separate command
    // calls ensure_stem_engine first.
    return registry().runtime().value_or(se::StemsRuntime{});
}

void stop_stem_jobs_of_ended_page(host::App&) {
    auto engine = registry().get_stem_engine_state();
    if (!engine || !engine->shared) return;
    std::vector<std::string> running;
    {
        // The ids are copied under the lock and cancelled after it is released, so stems_cancel
        // runs without this function holding jobs_mutex or walking a map that may change. The
        // download id below is handled the same way.
        std::lock_guard jobs(engine->shared->jobs_mutex);
        for (const auto& [job_id, job] : engine->shared->jobs) running.push_back(job_id);
    }
    for (const std::string& job_id : running) (void)se::stems_cancel(*engine, job_id);
    std::optional<std::string> download;
    {
        std::lock_guard downloads(engine->shared->downloads_mutex);
        download = engine->shared->downloads.active_download;
    }
    if (download) se::stems_cancel_model_download(*engine, *download);
}

namespace {

// Exists for on_page_ended alone: it lists no commands, and handle returns false for whatever it
// is given.
class StemsPlugin final : public host::HostService {
public:
    std::string_view name() const override { return "tw-stems"; }
    bool handle(host::App&, std::string_view, const host::CommandCall&,
                const host::Reply&) override {
        return false;
    }
    std::vector<std::string> commands() const override { return {}; }
    void on_page_ended(host::App& app) override { stop_stem_jobs_of_ended_page(app); }
};

}  // namespace

std::unique_ptr<host::HostService> make_stems_plugin() {
    return std::make_unique<StemsPlugin>();
}

void stop_stem_jobs_at_exit(host::App&) {
    // Set before the sidecars are killed, so that events from jobs ending because of it are
    // already dropped by the sink.
    closing.store(true);
    if (auto engine = registry().get_stem_engine_state()) se::kill_running_sidecars(*engine);
}

}  // namespace tw::app
