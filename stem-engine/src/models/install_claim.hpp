#pragma once
// The engine's one-pack-operation-at-a-time claim: taken by an atomic swap of the
// installing flag and given back on every way out. A download's claim also takes its id
// out of the download record when it ends.

#include <optional>
#include <string>

#include "stem_engine/engine.hpp"

namespace stem_engine {

inline constexpr std::string_view kAlreadyInstalling = "A splitter pack is already installing.";

class InstallClaim {
public:
    // Empty when another pack operation holds the flag.
    static std::optional<InstallClaim> take(std::shared_ptr<StemEngineShared> shared);
    InstallClaim(InstallClaim&& other) noexcept;
    InstallClaim& operator=(InstallClaim&&) = delete;
    ~InstallClaim() { release(); }

    // From now on releasing also clears this download from the download record.
    void attach_download(std::string download_id) { download_id_ = std::move(download_id); }
    void release();

private:
    explicit InstallClaim(std::shared_ptr<StemEngineShared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<StemEngineShared> shared_;
    std::optional<std::string> download_id_;
};

// Whether a separation job is registered (the job table's lock held only for the look).
bool separation_running(StemEngineShared& shared);

}  // namespace stem_engine
