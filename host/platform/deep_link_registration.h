#pragma once
// Makes the system hand links of a URL scheme to this program (a desktop entry for
// "x-scheme-handler/<scheme>" on Linux).

#include <expected>
#include <string>

namespace tw::host::platform {

std::expected<void, std::string> register_url_scheme(const std::string& scheme);

}  // namespace tw::host::platform
