/*
 * Keeps one shared cancel flag in step with the download it belongs to. The active id, the
 * remembered ids and the writes of the flag here all happen under downloads_mutex, so a cancel
 * either finds its download registered or is remembered for it. check_download_cancelled reads the
 * atomic flag without the lock.
 */
#include "download/download_cancel.hpp"

#include <algorithm>

namespace stem_engine {

void cancel_model_download(StemEngineShared& shared, const std::string& download_id) {
    std::lock_guard lock(shared.downloads_mutex);
    auto& record = shared.downloads;
    if (record.active_download == download_id) {
        shared.download_cancelled.store(true);
        return;
    }
    // Dropping the oldest id keeps cancels of downloads that never start from growing the list.
    if (record.cancelled_downloads.size() >= kMaxRememberedCancels)
        record.cancelled_downloads.pop_front();
    record.cancelled_downloads.push_back(download_id);
}

void take_cancelled_download(StemEngineShared& shared, const std::string& download_id) {
    std::lock_guard lock(shared.downloads_mutex);
    auto& list = shared.downloads.cancelled_downloads;
    const bool listed = std::erase(list, download_id) > 0;
    // Storing false matters too: it clears a flag left raised by an earlier download.
    shared.download_cancelled.store(listed);
    shared.downloads.active_download = download_id;
}

void release_download_registration(StemEngineShared& shared, const std::string& download_id) {
    std::lock_guard lock(shared.downloads_mutex);
    std::erase(shared.downloads.cancelled_downloads, download_id);
    if (shared.downloads.active_download == download_id) shared.downloads.active_download.reset();
}

ModelError download_cancelled() {
    return {ModelErrorKind::cancelled, std::string(kDownloadCancelled)};
}

std::expected<void, ModelError> check_download_cancelled(const StemEngineShared& shared) {
    if (shared.download_cancelled.load()) return std::unexpected(download_cancelled());
    return {};
}

}  // namespace stem_engine
