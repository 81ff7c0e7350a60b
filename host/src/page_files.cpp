// The page's files outside the file-system service: their scope and their opening for reading.

#include "host/page_files.h"

#include <fcntl.h>

#include "host/file_io.h"

namespace tw::host {

CommandScope page_file_scope(const App& app) {
    CommandScope scope;
    const auto& global = app.context().permissions.global_scopes;
    if (const auto fs = global.find("fs"); fs != global.end()) {
        scope.allow = fs->second.allow;
        scope.deny = fs->second.deny;
    }
    return scope;
}

std::string page_file_read_failure(std::string_view path, std::string_view why) {
    return "Failed to read file '" + std::string(path) + "': " + std::string(why);
}

std::expected<int, CommandError> open_page_file_for_reading(App& app, std::string_view path) {
    const auto granted = app.paths().check_granted(page_file_scope(app), path);
    if (!granted) return std::unexpected(granted.error());
    auto fd = open_regular_file(*granted, O_RDONLY);
    if (!fd)
        return std::unexpected(CommandError(file_error_kind(fd.error()),
                                            page_file_read_failure(path, fd.error().text)));
    return *fd;
}

}  // namespace tw::host
