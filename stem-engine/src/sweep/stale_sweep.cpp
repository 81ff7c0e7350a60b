#include "stem_engine/stale_sweep.hpp"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <system_error>

#include "models/import_model.hpp"
#include "models/install_claim.hpp"
#include "stem_engine/log.hpp"

namespace stem_engine {
namespace fs = std::filesystem;
namespace {

// Last write time of the entry itself (a link's own time, not its target's).
using WallTime = std::chrono::system_clock::time_point;

std::optional<WallTime> own_write_time(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    const auto since_epoch =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return WallTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// The job folder (a real folder, not a link) whose manifest.json, written as a job's last
// step, is the newest from before the cut-off: the finished job the page may still show.
std::optional<fs::path> newest_finished_job(const fs::path& jobs, WallTime cut_off) {
    std::optional<fs::path> newest;
    WallTime newest_time{};
    std::error_code error;
    for (fs::directory_iterator it(jobs, error), end; !error && it != end; it.increment(error)) {
        struct stat folder {};
        if (::lstat(it->path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) continue;
        const fs::path manifest = it->path() / "manifest.json";
        struct stat file {};
        if (::lstat(manifest.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        const auto written = own_write_time(manifest);
        if (!written || *written >= cut_off || (newest && *written <= newest_time)) continue;
        newest = it->path();
        newest_time = *written;
    }
    return newest;
}

void sweep_folder(const fs::path& folder, WallTime cut_off,
                  const std::optional<fs::path>& keep = std::nullopt) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    std::size_t removed = 0;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path path = it->path();
        if (keep && path == *keep) continue;
        auto written = own_write_time(path);
        if (!written || *written >= cut_off) continue;
        if (auto gone = remove_without_following(path); !gone) {
            log_line(LogLevel::warn, kEngineTarget,
                     "Failed to sweep stale stem file '" + path.string() + "': " + gone.error());
            continue;
        }
        ++removed;
    }
    if (removed > 0)
        log_line(LogLevel::info, kEngineTarget,
                 "Swept " + std::to_string(removed) + " stale stem separation item(s) from " +
                     folder.string());
}

}  // namespace

std::expected<void, std::string> remove_without_following(const fs::path& path) {
    std::error_code error;
    // remove_all never follows a symbolic link: a link is removed as the link itself, and
    // links met inside a real folder are removed without touching their targets.
    fs::remove_all(path, error);
    if (error) return std::unexpected(error.message());
    return {};
}

void sweep_stale_stem_files(StemEngine engine, WallTime began) {
    const WallTime cut_off = began;
    // The stems of the last finished job stay until the page clears the job (saved, or the
    // user moved on): a kill right after a split must not take what it made. Its prepared
    // input is not needed for them.
    const std::optional<fs::path> finished = newest_finished_job(engine.jobs_dir, cut_off);
    if (finished) {
        std::error_code ignored;
        fs::remove(*finished / "input.wav", ignored);
        log_line(LogLevel::info, kEngineTarget,
                 "Kept the stems of finished job '" + finished->filename().string() +
                     "' until it is cleared");
    }
    sweep_folder(engine.jobs_dir, cut_off, finished);
    sweep_folder(engine.inputs_dir, cut_off);
    // A staged copy left by an import that was killed (it can be as large as a pack). An
    // import holds the pack claim from before it stages until its copy is gone, so the copy
    // is looked at under the claim: a running import's copy stays, whatever its file time
    // (a file's time is the kernel's coarse clock, and can read earlier than `began`).
    const fs::path staged = engine.models_dir / kStagingFileName;
    const auto claim = InstallClaim::take(engine.shared);
    if (!claim) return;
    if (auto written = own_write_time(staged); written && *written < cut_off) {
        if (auto gone = remove_without_following(staged); !gone)
            log_line(LogLevel::warn, kEngineTarget,
                     "Failed to sweep stale stem file '" + staged.string() + "': " + gone.error());
    }
}

}  // namespace stem_engine
