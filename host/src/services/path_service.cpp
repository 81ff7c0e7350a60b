// Path helpers for the page: the standard folders by name and plain path arithmetic.

#include <QStandardPaths>
#include <filesystem>

#include "host/services.h"
#include "known_folders.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;

// Turns folder names and path text into path strings for the page. Named folders come from the
// platform's folder set or from QStandardPaths; an unknown name gives an empty path, which
// resolve_directory reports as not_found. The other commands read their text through path_arg or
// joined and work on it lexically, so a result need not exist on disk. An argument error is passed
// back to the caller before any path work is done.
fs::path directory_of(std::string_view name) {
    const BaseFolders f = platform::standard_folders();
    auto std_location = [](QStandardPaths::StandardLocation k) {
        return fs::path(QStandardPaths::writableLocation(k).toStdString());
    };
    // Both names lead to the same folder, so files put under one are found under the other.
    if (name == "appData" || name == "appLocalData") return f.app_data;
    if (name == "appConfig") return f.app;
    if (name == "appCache") return f.app_cache;
    if (name == "appLog") return f.app_log;
    if (name == "document") return f.document;
    if (name == "download") return f.download;
    if (name == "home") return std_location(QStandardPaths::HomeLocation);
    if (name == "temp") return std_location(QStandardPaths::TempLocation);
    if (name == "desktop") return std_location(QStandardPaths::DesktopLocation);
    if (name == "audio") return std_location(QStandardPaths::MusicLocation);
    if (name == "picture") return std_location(QStandardPaths::PicturesLocation);
    if (name == "video") return std_location(QStandardPaths::MoviesLocation);
    return {};
}

// The path of `key` in the call, lexically: nothing on disk is read.
std::expected<fs::path, CommandError> path_arg(const CommandCall& call, std::string_view key) {
    auto text = arg<std::string>(call, key);
    if (!text) return std::unexpected(text.error());
    return fs::path(*text);
}

// The parts of "paths" joined onto `base`, "." and ".." resolved.
CommandResult joined(const CommandCall& call, fs::path base) {
    const auto parts = arg<std::vector<std::string>>(call, "paths");
    if (!parts) return std::unexpected(parts.error());
    // Appending an absolute part discards what came before it: "/a", "b", "../c" end as "/a/c",
    // but "/a", "/b" end as "/b".
    for (const std::string& part : *parts) base /= part;
    return Json(base.lexically_normal().string());
}

class PathService : public TableService {
public:
    PathService() : TableService("path") {
        add("resolve_directory", [](App&, const CommandCall& c) -> CommandResult {
            const auto name = arg<std::string>(c, "directory");
            if (!name) return std::unexpected(name.error());
            fs::path base = directory_of(*name);
            if (base.empty())
                return std::unexpected(
                    CommandError(ErrorKind::not_found, "unknown directory: " + *name));
            const auto sub = optional_arg<std::string>(c, "path");
            if (!sub) return std::unexpected(sub.error());
            // sub is an optional inside an expected, so the error is handled first and absence
            // here. An empty text is left out because appending it would add a trailing separator.
            if (*sub && !(*sub)->empty()) base /= **sub;
            return Json(base.lexically_normal().string());
        });
        // join starts from an empty path, so relative parts give a relative result; resolve puts
        // the process's current directory in front.
        add("join", [](App&, const CommandCall& c) { return joined(c, {}); });
        add("resolve", [](App&, const CommandCall& c) { return joined(c, fs::current_path()); });
        add("normalize", [](App&, const CommandCall& c) -> CommandResult {
            const auto p = path_arg(c, "path");
            if (!p) return std::unexpected(p.error());
            return Json(p->lexically_normal().string());
        });
        add("basename", [](App&, const CommandCall& c) -> CommandResult {
            const auto given = path_arg(c, "path");
            if (!given) return std::unexpected(given.error());
            const auto ext = optional_arg<std::string>(c, "ext");
            if (!ext) return std::unexpected(ext.error());
            const fs::path p = given->lexically_normal();
            // A trailing separator leaves no filename, so the parent is asked instead: "/a/b/"
            // gives "b", as "/a/b" does.
            std::string name = (p.has_filename() ? p : p.parent_path()).filename().string();
            // The suffix is compared as given, dot included: "song.txt" gives "song" with ".txt"
            // but "song." with "txt".
            if (*ext && name.ends_with(**ext)) name.resize(name.size() - (*ext)->size());
            return Json(name);
        });
        add("dirname", [](App&, const CommandCall& c) -> CommandResult {
            const auto p = path_arg(c, "path");
            if (!p) return std::unexpected(p.error());
            // A bare name such as "b" has no parent and answers an empty text.
            return Json(p->parent_path().string());
        });
        add("extname", [](App&, const CommandCall& c) -> CommandResult {
            const auto p = path_arg(c, "path");
            if (!p) return std::unexpected(p.error());
            // The last suffix counts, and a leading dot does not start one: "a.tar.gz" gives
            // ".gz", while ".profile" has none and is answered with the error below.
            const std::string ext = p->extension().string();
            if (ext.empty())
                return std::unexpected(CommandError(ErrorKind::not_found, "path has no extension"));
            // Drops the dot. ext is not empty here, so substr(1) cannot throw; "song." gives an
            // empty text.
            return Json(ext.substr(1));
        });
        add("is_absolute", [](App&, const CommandCall& c) -> CommandResult {
            const auto p = path_arg(c, "path");
            if (!p) return std::unexpected(p.error());
            return Json(p->is_absolute());
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_path_service() {
    return std::make_unique<PathService>();
}

}  // namespace tw::host
