#pragma once
// Which installed model a separation job runs: the check a job makes before it creates
// anything, replaceable so tests can answer it without model files.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "stem_engine/engine.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

struct ModelChoice {
    const stem_models::CatalogueEntry* entry = nullptr;
    std::filesystem::path path;
};

// Why a job that names no model cannot run: no pack is installed at all (kind `no_pack`).
inline constexpr std::string_view kNoSplitterPackText = "No splitter pack is installed.";

// Which installed model a job runs (the named one, else the first present one), or why none.
using InstallResult = std::expected<ModelChoice, JobError>;
using InstallCheck =
    std::function<InstallResult(const StemEngine&, const stem_models::CatalogueEntry*)>;

// The model-files module's check over the built-in catalogue.
InstallCheck standard_install_check();

}  // namespace stem_engine
