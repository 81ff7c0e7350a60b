/*
 * Fetches one catalogue pack and installs it, turning each failure into a ModelError.
 * download_model runs the cheap checks first, then takes the install claim, registers the download
 * id and hands the response body to transfer. Only a part file whose size and digest match the
 * catalogue reaches finish_model_download, which installs it under models_lock. The cancel flag is
 * looked at between the steps as well as by the HTTP client, so a stop can take effect before,
 * during or after the transfer.
 */
#include "download/download_model.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "download/download_cancel.hpp"
#include "models/file_ops.hpp"
#include "models/install_claim.hpp"
#include "models/model_files.hpp"
#include "models/sha256.hpp"
#include "models/verified_marker.hpp"

namespace stem_engine {
namespace {

using Refused = std::unexpected<ModelError>;

// A refusal none of the pack kinds names: the text says why.
Refused Failure(std::string text) {
    return Refused(model_failed(std::move(text)));
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Deletes whatever lies at the part path when the download ends, however it ends.
struct PartFileGuard {
    std::filesystem::path path;
    ~PartFileGuard() { remove_file_quietly(path); }
};

// Streams the response body into the part file, hashing it on the way, checks size and
// SHA-256 against the catalogue and flushes the file to the disk.
std::expected<void, ModelError> transfer(HttpResponse& response, const std::filesystem::path& part,
                                         const std::string& download_id,
                                         const stem_models::Model& model,
                                         const EngineEvents& events) {
    const std::uint64_t total = model.sizeBytes;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
    if (!file) return Failure(io_error_text(errno));
    auto report = [&](std::uint64_t received) {
        if (events)
            events(kDownloadProgressEvent, download_progress_json(download_id, received, total));
    };
    Sha256 hash;
    std::uint64_t received = 0, last_reported = 0;
    // A zero report goes out before the first piece, so a listener learns the total at once.
    report(0);
    while (true) {
        auto piece = response.next_piece();
        if (!piece) {
            if (piece.error().cancelled) return Refused(download_cancelled());
            return Failure("Download interrupted: " + piece.error().message + ". Try again.");
        }
        // An empty optional marks the end of the body; whether the body was complete is decided
        // after the loop.
        if (!*piece) break;
        const std::string& bytes = **piece;
        // The room left is compared before adding, because an unsigned sum would wrap round and
        // slip past the size check below.
        if (bytes.size() > std::numeric_limits<std::uint64_t>::max() - received)
            return Failure("Download size overflow");
        received += bytes.size();
        // Checked before the write, so the part file never grows beyond the catalogue size,
        // however much the source sends.
        if (received > total) return Failure("Downloaded file is larger than expected. Try again.");
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            return Failure(io_error_text(errno));
        }
        hash.update(bytes);
        // Reports come at least kProgressStep bytes apart, apart from the one at the full size.
        // With pieces of 400,000 bytes the first follows the third piece, at 1,200,000. A report
        // of the full size comes before the checksum is compared, so it does not mean the pack was
        // accepted.
        if (received - last_reported > kProgressStep - 1 || received == total) {
            report(received);
            last_reported = received;
        }
    }
    if (received != total)
        return Failure("Download stopped before the splitter pack was complete. Try again.");
    const std::string digest = hash.finish_hex();
    if (digest.size() != model.sha256.size() || !stem_models::sha256_equal(digest, model.sha256)) {
        return Failure("Downloaded splitter pack failed checksum verification. Try again.");
    }
    // fflush hands the stdio buffer to the system and fsync then pushes it to the disk; the other
    // way round, buffered bytes would miss the sync. Write errors that surface late are caught
    // here, since FileCloser ignores the result of fclose.
    if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0)
        return Failure(io_error_text(errno));
    return {};
}

}  // namespace

nlohmann::ordered_json download_progress_json(const std::string& download_id,
                                              std::uint64_t received, std::uint64_t total) {
    nlohmann::ordered_json payload;
    payload["download_id"] = download_id;
    payload["received"] = received;
    payload["total"] = total;
    return payload;
}

// The caller must already have checked size and digest: nothing here looks at the part file's
// contents. The cancel check sits inside the lock because waiting for models_lock can take time;
// once it has passed, a later cancel no longer stops the install. The marker is written last, so a
// failed install gets none.
std::expected<void, ModelError> finish_model_download(StemEngineShared& shared,
                                                      const CatalogueEntry& entry,
                                                      const std::filesystem::path& part,
                                                      const std::filesystem::path& final_path) {
    std::lock_guard lock(shared.models_lock);
    recover_interrupted_import(final_path);
    if (auto live = check_download_cancelled(shared); !live) return live;
    if (auto installed = install_downloaded_model(part, final_path); !installed)
        return Failure(installed.error());
    write_verified_marker(final_path, entry.size, entry.sha256);
    return {};
}

std::expected<StemsModelStatus, ModelError> download_model(
    const StemEngine& engine, const std::string& model_id, const Acceptance& acceptance,
    const std::string& download_id, HttpClient& http, const ModelSetup& setup,
    const DownloadSettings& settings) {
    // Everything up to the claim only reads, so a refused request leaves no trace and does not
    // disturb an install in progress.
    const CatalogueEntry* entry = find_entry(setup.catalogue, model_id);
    if (!entry) return Failure("Unknown separation model '" + model_id + "'");
    const stem_models::Model& model = *entry->model;
    if (auto valid = validate_download_request(model, acceptance); !valid)
        return Failure(valid.error());
    if (!engine_supports_format(engine, model.format))
        return Failure("This splitter pack can't run on this device.");

    auto claim = InstallClaim::take(engine.shared);
    if (!claim) return Failure(std::string(kAlreadyInstalling));
    claim->attach_download(download_id);
    if (separation_running(*engine.shared)) {
        return Failure(
            "Wait for the current separation to finish before installing a splitter pack.");
    }
    StemEngineShared& shared = *engine.shared;
    // Registered only once the claim is held: the active id and the cancel flag are shared by all
    // downloads, and registering earlier could overwrite those of a running one.
    take_cancelled_download(shared, download_id);
    const std::filesystem::path models_dir = engine.models_dir;

    if (auto live = check_download_cancelled(shared); !live) return Refused(live.error());
    std::error_code folder_error;
    // Created before the space query, which needs an existing folder to ask about. A folder that
    // is already there is not an error.
    std::filesystem::create_directories(models_dir, folder_error);
    if (folder_error) return Failure(io_error_text(folder_error));
    if (model.sizeBytes > std::numeric_limits<std::uint64_t>::max() - kDownloadSpaceMargin) {
        return Failure("Invalid splitter pack size");
    }
    const std::uint64_t needed = model.sizeBytes + kDownloadSpaceMargin;
    const auto free = setup.free_space(models_dir);
    if (!free) return Failure(free.error());
    if (*free < needed) {
        // Megabytes are rounded up, so the text never asks for too little. A pack of 100,000,000
        // bytes needs 133,554,432 with the margin and is shown as 134MB.
        return Failure("Not enough disk space. This download needs " +
                       std::to_string(needed / 1'000'000 + (needed % 1'000'000 != 0)) + "MB free.");
    }
    // Stored before the request is sent, so no pack is fetched without a record of its acceptance.
    if (auto recorded = write_acceptance_record(models_dir, model, acceptance); !recorded) {
        return Failure(recorded.error());
    }
    const auto final_path = models_dir / model.fileName;
    // Being declared after the claim, the guard is destroyed first, so the part file is removed
    // before the claim object goes.
    PartFileGuard part{models_dir / (model.fileName + ".download.part")};

    auto response = http.get(*model.originUrl, settings.limits, shared.download_cancelled);
    if (!response) {
        if (response.error().cancelled) return Refused(download_cancelled());
        // The same answer comes again: a retry cannot help, a pack file can.
        if (response.error().lasting)
            return Failure("Download failed: " + response.error().message +
                           ". Trying again will not help; import the splitter pack from a file "
                           "instead.");
        return Failure("Download failed: " + response.error().message + ". Try again.");
    }
    // Only a plain 200 is taken; a partial answer or a redirect that reaches this point is refused
    // before the part file is opened.
    if ((*response)->status() != 200) {
        return Failure("Download source returned HTTP " +
                       status_with_reason((*response)->status()) + ". Try again.");
    }
    auto transferred = transfer(**response, part.path, download_id, model, engine.events);
    // The response is done with on success and failure alike, so it is released before the install
    // rather than held through it.
    response->reset();
    if (!transferred) return Refused(transferred.error());
    // Catches a cancel that arrived after the last piece was read, before waiting for models_lock.
    if (auto live = check_download_cancelled(shared); !live) return Refused(live.error());
    if (auto installed = finish_model_download(shared, *entry, part.path, final_path); !installed)
        return Refused(installed.error());
    return catalogue_model_statuses(engine, setup.catalogue);
}

}  // namespace stem_engine
