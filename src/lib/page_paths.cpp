// The file scope check for the program's own path-taking commands.

#include "page_paths.h"

namespace tw::app {

std::expected<std::filesystem::path, host::CommandError> check_page_path(host::App& app,
                                                                         std::string_view path,
                                                                         host::PathUse use) {
    host::CommandScope scope;
    const auto& global = app.context().permissions.global_scopes;
    if (const auto fs = global.find("fs"); fs != global.end()) {
        scope.allow = fs->second.allow;
        scope.deny = fs->second.deny;
    }
    return app.paths().check(scope, path, use);
}

}  // namespace tw::app
