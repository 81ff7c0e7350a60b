#pragma once
// The user's consent to a model's licence: the request checks before a download, the
// record "<fileName>.acceptance.json" written beside the model, and the backup-keeping
// file swap that installs both the record and the downloaded model.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "stem_models/catalogue.hpp"

namespace stem_engine {

struct Acceptance {
    std::string licenceVersion;
    std::string sha256;
    std::uint32_t acceptanceVersion = 0;
};

// From the command's argument: an object with the three keys (others ignored) or an
// array of the three values in order; the text names what is wrong.
std::expected<Acceptance, std::string> parse_acceptance(const nlohmann::json& value);

// Its last path component is a normal name equal to the whole text.
bool is_bare_file_name(std::string_view name);

std::expected<void, std::string> validate_download_request(const stem_models::Model& model,
                                                           const Acceptance& acceptance);

// The record's text: two-space indentation, sorted keys, no final line feed.
std::string acceptance_record_text(const stem_models::Model& model, const Acceptance& acceptance,
                                   std::int64_t accepted_at_unix_seconds);

std::expected<void, std::string> write_acceptance_record(const std::filesystem::path& models_dir,
                                                         const stem_models::Model& model,
                                                         const Acceptance& acceptance);

// Moves `from` to `to`, keeping an existing `to` as "<to>.bak" until the move succeeded.
std::expected<void, std::string> install_downloaded_model(const std::filesystem::path& from,
                                                          const std::filesystem::path& to);

}  // namespace stem_engine
