#pragma once
// Paths named by the page in the program's own commands answer to the same file scope
// as the file-system service (with the paths the user picked in dialogs), and what
// is used afterwards is exactly the checked, resolved path.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/app.h"

namespace tw::app {

// The resolved path when the file scope allows it (with `use.whole_subtree`, all below it
// too); "forbidden path: <path>" otherwise.
std::expected<std::filesystem::path, host::CommandError> check_page_path(host::App& app,
                                                                         std::string_view path,
                                                                         host::PathUse use = {});

}  // namespace tw::app
