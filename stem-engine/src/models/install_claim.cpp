/*
 * Guards pack operations with a single atomic flag, whose holder gives it back when the claim is
 * destroyed.
 */
#include "models/install_claim.hpp"

#include "download/download_cancel.hpp"

namespace stem_engine {

std::optional<InstallClaim> InstallClaim::take(std::shared_ptr<StemEngineShared> shared) {
    if (shared->installing.exchange(true)) return std::nullopt;  // the holder keeps the flag
    return InstallClaim(std::move(shared));
}

InstallClaim::InstallClaim(InstallClaim&& other) noexcept
    : shared_(std::move(other.shared_)), download_id_(std::move(other.download_id_)) {}

// Calling this twice, or on a moved-from claim, does nothing because shared_ is null. The download
// id is cleared before the flag, while no other operation can have started.
void InstallClaim::release() {
    if (!shared_) return;
    if (download_id_) release_download_registration(*shared_, *download_id_);
    shared_->installing.store(false);
    shared_.reset();
}

bool separation_running(StemEngineShared& shared) {
    std::lock_guard lock(shared.jobs_mutex);
    return !shared.jobs.empty();
}

}  // namespace stem_engine
