#pragma once
// Files the page names outside the file-system service's own calls (the program's commands,
// answers of the asset scheme): one scope, and one way to open such a file for reading.

#include <expected>
#include <string_view>

#include "host/app.h"
#include "host/command.h"

namespace tw::host {

// The file-system service's global scope: what every path the page names answers to, beside
// the paths the user picked in dialogs.
CommandScope page_file_scope(const App& app);

// The one way to open a file the page names for reading: checked against page_file_scope,
// opened beneath its granted folder without following a link anywhere, and judged as the
// open file (a regular file; a FIFO or device is refused). The descriptor is the caller's to
// close. Refused: the scope's "forbidden path: <path>", or "Failed to read file '<path>':
// <why>" with the kind of the failure.
std::expected<int, CommandError> open_page_file_for_reading(App& app, std::string_view path);

// The text of a read of a page's file that failed after it was opened.
std::string page_file_read_failure(std::string_view path, std::string_view why);

}  // namespace tw::host
