/*
 * Turns the model operations into commands that answer with JSON or a ModelError. Status, import
 * and delete do their file work on the blocking pool, but the calling thread waits for the result,
 * while a download is run directly by the caller. Import and delete first take the install claim,
 * then refuse if a separation job is registered. The claim is a local of the command, so it is
 * held across the wait and given back on each return.
 */
#include "stem_engine/model_commands.hpp"

#include <sys/stat.h>

#include "download/download_cancel.hpp"
#include "download/download_model.hpp"
#include "models/file_ops.hpp"
#include "models/import_model.hpp"
#include "models/install_claim.hpp"
#include "models/model_files.hpp"
#include "models/model_status.hpp"
#include "stem_engine/location.hpp"

namespace stem_engine {
namespace {

using StatusResult = std::expected<StemsModelStatus, ModelError>;

ModelError already_installing() {
    return {ModelErrorKind::busy, std::string(kAlreadyInstalling)};
}

// Runs a blocking body on the blocking pool, waits for it and answers its status as JSON.
ModelCommandResult run_blocking(Executor& blocking, const std::string& failure_prefix,
                                std::function<StatusResult()> body) {
    // The outcome has two layers: the outer one fails when the task itself did, and gets the
    // prefix; the inner one is the body's own error and passes through unchanged. Because of the
    // wait, this must not be called from the pool's only free thread.
    auto outcome = spawn_blocking_task<StatusResult>(blocking, std::move(body)).wait();
    if (!outcome)
        return std::unexpected(model_failed(task_failure_text(failure_prefix, outcome.error())));
    if (!*outcome) return std::unexpected(outcome->error());
    return model_status_to_json(**outcome);
}

}  // namespace

ModelCommandResult stems_model_status(const StemEngine& engine, Executor& blocking,
                                      const ModelSetup& setup) {
    // The engine and setup are captured by value, so the body does not depend on references held
    // by the caller.
    return run_blocking(blocking, "Model status task failed: ", [engine, setup]() -> StatusResult {
        return catalogue_model_statuses(engine, setup.catalogue);
    });
}

ModelCommandResult stems_import_model(const StemEngine& engine, Executor& blocking,
                                      const std::string& source_location, const ModelSetup& setup) {
    auto source = normalize_source_path(source_location);
    if (!source) return std::unexpected(model_failed(source.error()));
    // The claim must stay a named local: as a temporary it would be released at once and a second
    // import could start during the copy.
    auto claim = InstallClaim::take(engine.shared);
    if (!claim) return std::unexpected(already_installing());
    // Looked at only after the claim is held. Returning here destroys the claim, so a refused
    // import does not block the next one.
    if (separation_running(*engine.shared)) {
        return std::unexpected(
            ModelError(ModelErrorKind::busy,
                       "Wait for the current separation to finish before adding a splitter pack."));
    }
    struct stat info {};
    // Catches a missing path or a folder before anything is created; stat follows links, so a link
    // to a file is accepted.
    if (::stat(source->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return std::unexpected(ModelError(ModelErrorKind::io, std::string(kUnreadableFile)));
    }
    std::error_code error;
    // Folders that already exist are not an error. This has to come before the import body, which
    // stages its copy inside models_dir.
    std::filesystem::create_directories(engine.models_dir, error);
    if (error) {
        return std::unexpected(
            ModelError(ModelErrorKind::io, "Failed to create models directory '" +
                                               display_path(engine.models_dir) +
                                               "': " + io_error_text(error)));
    }
    return run_blocking(blocking, "Model import task failed: ",
                        [path = std::filesystem::path(*source), engine, setup]() -> StatusResult {
                            return import_model_file(path, engine.models_dir, engine, setup);
                        });
}

ModelCommandResult stems_delete_model(const StemEngine& engine, Executor& blocking,
                                      const std::string& model_id, const ModelSetup& setup) {
    auto claim = InstallClaim::take(engine.shared);
    if (!claim) return std::unexpected(already_installing());
    if (separation_running(*engine.shared)) {
        return std::unexpected(ModelError(
            ModelErrorKind::busy,
            "Wait for the current separation to finish before removing a splitter pack."));
    }
    const CatalogueEntry* entry = find_entry(setup.catalogue, model_id);
    // An unknown id is refused before any path is built, so only file names from the catalogue can
    // be deleted.
    if (!entry) return std::unexpected(model_failed("Unknown model '" + model_id + "'"));
    // The captured entry is a plain pointer found through the caller's setup, which stays alive
    // because run_blocking waits for the body.
    return run_blocking(
        blocking, "Model delete task failed: ",
        [path = model_file_path(engine.models_dir, *entry), engine, entry,
         setup]() -> StatusResult { return delete_model_files(path, engine, *entry, setup); });
}

ModelCommandResult stems_download_model(const StemEngine& engine, const std::string& model_id,
                                        const Acceptance& acceptance,
                                        const std::string& download_id, HttpClient& http,
                                        const ModelSetup& setup, const DownloadSettings& settings) {
    // No claim is taken at this level and no executor is involved; the calling thread is occupied
    // until download_model returns.
    auto status = download_model(engine, model_id, acceptance, download_id, http, setup, settings);
    if (!status) return std::unexpected(status.error());
    return model_status_to_json(*status);
}

void stems_cancel_model_download(const StemEngine& engine, const std::string& download_id) {
    // Works on the shared engine state by download id and takes no claim, as the running download
    // would be holding it.
    cancel_model_download(*engine.shared, download_id);
}

}  // namespace stem_engine
