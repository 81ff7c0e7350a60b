/*
 * Supplies the install check for jobs: it looks the model up against the built-in catalogue and
 * returns its entry and path, or passes the refusal on unchanged.
 */
#include "jobs/start_job.hpp"
#include "models/model_status.hpp"

namespace stem_engine {

InstallCheck standard_install_check() {
    return [](const StemEngine& engine, const stem_models::CatalogueEntry* model) -> InstallResult {
        auto installed = check_model_installed(engine, model, stem_models::catalogue_entries());
        if (!installed) return std::unexpected(installed.error());
        return ModelChoice{installed->entry, installed->path};
    };
}

}  // namespace stem_engine
