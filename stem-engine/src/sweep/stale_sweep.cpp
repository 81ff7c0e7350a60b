#include "stem_engine/stale_sweep.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "models/import_model.hpp"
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

void sweep_folder(const fs::path& folder, WallTime cut_off) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    std::size_t removed = 0;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path path = it->path();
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

void sweep_stale_stem_files(StemEngine engine) {
    const WallTime cut_off = std::chrono::system_clock::now();
    sweep_folder(engine.jobs_dir, cut_off);
    sweep_folder(engine.inputs_dir, cut_off);
    // A staged copy left by an import that was killed (it can be as large as a pack);
    // an import started since the sweep began stages a newer one, which stays.
    const fs::path staged = engine.models_dir / kStagingFileName;
    if (auto written = own_write_time(staged); written && *written < cut_off) {
        if (auto gone = remove_without_following(staged); !gone)
            log_line(LogLevel::warn, kEngineTarget,
                     "Failed to sweep stale stem file '" + staged.string() + "': " + gone.error());
    }
}

}  // namespace stem_engine
