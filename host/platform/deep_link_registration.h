#pragma once
// Makes the system hand links of a URL scheme to this program (a desktop entry for
// "x-scheme-handler/<scheme>" on Linux).

#include <expected>
#include <string>

namespace tw::host::platform {

std::expected<void, std::string> register_url_scheme(const std::string& scheme);

// The desktop entry that hands links of `scheme` to `program`: the program path quoted
// and escaped for the entry's Exec field (a literal "%" written "%%"), the link as %u.
std::string url_scheme_desktop_entry(const std::string& program, const std::string& scheme);

}  // namespace tw::host::platform
