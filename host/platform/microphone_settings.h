#pragma once
// Opens the system's microphone privacy settings (a Windows settings page).

#include <expected>
#include <string>

namespace tw::host::platform {

// The system's error text when the page cannot be opened.
std::expected<void, std::string> open_microphone_settings();

}  // namespace tw::host::platform
