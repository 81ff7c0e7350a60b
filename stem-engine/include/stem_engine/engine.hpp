#pragma once
// The stem engine's shared state: folders, the running-job table, pending cancellations,
// the guards that keep pack installs and separations apart, the backend and the event
// sink. Copies share everything but the folder paths.

#include <atomic>
#include <condition_variable>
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

#include "stem_engine/backend_settings.hpp"
#include "stem_engine/engine_dispatch.hpp"
#include "stem_engine/events.hpp"

namespace stem_engine {

class JobProgress;

// A process a job started beside the program (a sidecar). Whoever takes it out of the
// job's slot owns it.
class JobProcess {
public:
    virtual ~JobProcess() = default;
    // Terminates the process, waits for its exit and releases its handles; failures are
    // ignored.
    virtual void stop() = 0;
};

struct ProcessSlot {
    std::mutex mutex;
    std::unique_ptr<JobProcess> process;
};

// Takes the process out and, when there was one, stops it while the slot is still held
// (so nobody else can find it half-stopped). True when there was one.
bool stop_process_in_slot(ProcessSlot& slot);

struct SeparationJob {
    std::shared_ptr<ProcessSlot> process = std::make_shared<ProcessSlot>();
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct DownloadRecord {
    std::optional<std::string> active_download;
    std::deque<std::string> cancelled_downloads;  // at most 16, oldest first
};

inline constexpr std::size_t kMaxRememberedCancels = 16;

struct StemEngineShared {
    std::mutex jobs_mutex;  // taken before cancelled_jobs_mutex when both are needed
    std::unordered_map<std::string, SeparationJob> jobs;
    std::condition_variable
        jobs_left;  // told when a job leaves `jobs` or a waiting one is cancelled
    std::mutex cancelled_jobs_mutex;
    std::deque<std::string> cancelled_jobs;
    std::mutex downloads_mutex;
    DownloadRecord downloads;
    std::atomic<bool> download_cancelled{false};
    std::mutex models_lock;
    std::atomic<bool> installing{false};
};

// One job's separating stage as handed to a sidecar program.
struct SidecarJob {
    std::string program;  // as the provider resolved it
    std::string model_path;
    std::string input_wav;
    std::string job_folder;
    std::size_t threads = 1;
};

// The sidecar's error output on success, or its refusal (`cancelled` when the cancel flag
// stopped it).
using SidecarResult = std::expected<std::string, JobError>;

// Supplies a separate sidecar program, used only by an engine without a backend; the
// provider of this program has none (the program always has its backends).
class SidecarProvider {
public:
    virtual ~SidecarProvider() = default;
    virtual std::expected<std::filesystem::path, std::string> resolve() const = 0;
    // Runs the resolved program for one job, reporting "separating" progress and keeping
    // the running process in `process` so a cancel can stop it.
    virtual SidecarResult run(const SidecarJob& job, JobProgress& progress, ProcessSlot& process,
                              const std::atomic<bool>& cancel) const = 0;
};

class NoDesktopSidecar final : public SidecarProvider {
public:
    std::expected<std::filesystem::path, std::string> resolve() const override {
        return std::unexpected("No desktop sidecar selected");
    }
    SidecarResult run(const SidecarJob&, JobProgress&, ProcessSlot&,
                      const std::atomic<bool>&) const override {
        return std::unexpected(job_failed("No desktop sidecar selected"));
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

// At exit: empties the job table, sets every job's cancel flag and stops its sidecar.
void kill_running_sidecars(const StemEngine& engine);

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
