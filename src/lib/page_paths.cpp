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

std::expected<std::filesystem::path, host::CommandError> page_path_arg(
    host::App& app, const host::CommandCall& call, std::string_view key) {
    const auto path = host::arg<std::string>(call, key);
    if (!path) return std::unexpected(path.error());
    return check_page_path(app, *path);
}

}  // namespace tw::app
