#pragma once
// The stem engine's shared state: folders, the running-job table, pending cancellations,
// the guards that keep pack installs and separations apart, the backend and the event
// sink. Copies share everything but the folder paths.

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "backend/engine_dispatch.hpp"
#include "engine/backend_settings.hpp"
#include "engine/events.hpp"

namespace stem_engine {

// A sidecar child process (handles only; running sidecars is another module's work).
struct ChildProcess {
    int pid = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
};

struct ProcessSlot {
    std::mutex mutex;
    std::optional<ChildProcess> child;
};

struct SeparationJob {
    std::shared_ptr<ProcessSlot> process = std::make_shared<ProcessSlot>();
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stalled = std::make_shared<std::atomic<bool>>(false);
};

struct DownloadRecord {
    std::optional<std::string> active_download;
    std::deque<std::string> cancelled_downloads;  // at most 16, oldest first
};

inline constexpr std::size_t kMaxRememberedCancels = 16;

struct StemEngineShared {
    std::mutex jobs_mutex;  // taken before cancelled_jobs_mutex when both are needed
    std::unordered_map<std::string, SeparationJob> jobs;
    std::mutex cancelled_jobs_mutex;
    std::deque<std::string> cancelled_jobs;
    std::mutex downloads_mutex;
    DownloadRecord downloads;
    std::atomic<bool> download_cancelled{false};
    std::mutex models_lock;
    std::atomic<bool> installing{false};
};

// Supplies a separate sidecar program; the provider of this system has none.
class SidecarProvider {
public:
    virtual ~SidecarProvider() = default;
    virtual std::expected<std::filesystem::path, std::string> resolve() const = 0;
};

class NoDesktopSidecar final : public SidecarProvider {
public:
    std::expected<std::filesystem::path, std::string> resolve() const override {
        return std::unexpected("No desktop sidecar selected");
    }
};

struct StemEngine {
    std::filesystem::path models_dir;
    std::filesystem::path jobs_dir;
    std::filesystem::path inputs_dir;
    std::shared_ptr<const SidecarProvider> sidecar;
    std::shared_ptr<const SeparationBackend> backend;
    EngineEvents events;
    std::shared_ptr<StemEngineShared> shared;
};

// What the host gives the engine when it is created.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    // Per-user roaming application-data folder and cache folder, or the host's error text.
    virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
    virtual std::expected<std::filesystem::path, std::string> app_cache_dir() const = 0;
    virtual EngineEvents event_sink() const = 0;
};

// Builds the dispatcher from the settings; the default holds no backend yet.
using BackendFactory =
    std::function<std::shared_ptr<const SeparationBackend>(const BackendSettings&)>;
BackendFactory dispatch_without_backends();

// The host's state store for the engine and its runtime: the first registered stays.
class StemEngineRegistry {
public:
    explicit StemEngineRegistry(BackendFactory factory = dispatch_without_backends())
        : factory_(std::move(factory)) {}

    // A copy of the engine, created on first use.
    std::expected<StemEngine, std::string> ensure_stem_engine(const EngineHost& host);
    // The engine when it exists; never creates it.
    std::optional<StemEngine> get_stem_engine_state() const;
    std::optional<StemsRuntime> runtime() const;

    // Machine figures; the platform layer's by default, replaceable for tests.
    std::function<unsigned()> processor_count;
    std::function<std::uint64_t()> total_memory;

private:
    BackendFactory factory_;
    mutable std::mutex mutex_;
    std::optional<StemEngine> engine_;
    std::optional<StemsRuntime> runtime_;
};

}  // namespace stem_engine
