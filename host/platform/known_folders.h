#pragma once
// The user's and the application's standard folders (the known-folder stand-in).

#include <expected>
#include <filesystem>
#include <string>

#include "host/permissions.h"

namespace tw::host::platform {

// The folders behind the scope variables, from the system's standard locations.
BaseFolders standard_folders();

// The user's roaming application-data folder: APPDATA when set, otherwise the
// system's per-user configuration folder; an error when neither can be found.
std::expected<std::filesystem::path, std::string> roaming_app_data();

}  // namespace tw::host::platform
