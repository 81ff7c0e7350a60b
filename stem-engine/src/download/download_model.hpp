#pragma once
// Installs one catalogue pack from its download source: licence and guard checks, the
// acceptance record, a streamed GET into "<fileName>.download.part" hashed on the way,
// size and SHA-256 checked against the catalogue, the backup-keeping install with a fresh
// marker, progress events "stems://download-progress" throughout.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "models/model_status.hpp"
#include "stem_engine/acceptance.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/http_client.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/model_setup.hpp"

namespace stem_engine {

inline constexpr std::uint64_t kDownloadSpaceMargin = 33'554'432;
inline constexpr std::uint64_t kProgressStep = 1'048'576;

nlohmann::ordered_json download_progress_json(const std::string& download_id,
                                              std::uint64_t received, std::uint64_t total);

// A stop on request is refused as `cancelled`, anything else as `failed`.
std::expected<StemsModelStatus, ModelError> download_model(
    const StemEngine& engine, const std::string& model_id, const Acceptance& acceptance,
    const std::string& download_id, HttpClient& http, const ModelSetup& setup,
    const DownloadSettings& settings = {});

// Installs a complete, verified part file under models_lock.
std::expected<void, ModelError> finish_model_download(StemEngineShared& shared,
                                                      const CatalogueEntry& entry,
                                                      const std::filesystem::path& part,
                                                      const std::filesystem::path& final_path);

}  // namespace stem_engine
