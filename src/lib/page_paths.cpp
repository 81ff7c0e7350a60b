// The file scope check for the program's own path-taking commands.

#include "page_paths.h"

#include "host/page_files.h"

namespace tw::app {

std::expected<std::filesystem::path, host::CommandError> check_page_path(host::App& app,
                                                                         std::string_view path,
                                                                         host::PathUse use) {
    return app.paths().check(host::page_file_scope(app), path, use);
}

}  // namespace tw::app
