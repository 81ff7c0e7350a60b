// Path helpers for the page: the standard folders by name and plain path arithmetic.

#include <QStandardPaths>
#include <filesystem>

#include "host/services.h"
#include "known_folders.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;

fs::path directory_of(std::string_view name) {
    const BaseFolders f = platform::standard_folders();
    auto std_location = [](QStandardPaths::StandardLocation k) {
        return fs::path(QStandardPaths::writableLocation(k).toStdString());
    };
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

std::vector<std::string> string_list(const CommandCall& call, std::string_view key) {
    return need<std::vector<std::string>>(call, key);
}

class PathService : public TableService {
public:
    PathService() : TableService("path") {
        add("resolve_directory", [](App&, const CommandCall& c) {
            const std::string name = need<std::string>(c, "directory");
            fs::path base = directory_of(name);
            if (base.empty()) throw CommandError{"unknown directory: " + name};
            if (auto sub = maybe<std::string>(c, "path"); sub && !sub->empty()) base /= *sub;
            return Json(base.lexically_normal().string());
        });
        add("join", [](App&, const CommandCall& c) {
            fs::path out;
            for (const std::string& part : string_list(c, "paths")) out /= part;
            return Json(out.lexically_normal().string());
        });
        add("resolve", [](App&, const CommandCall& c) {
            fs::path out = fs::current_path();
            for (const std::string& part : string_list(c, "paths")) out /= part;
            return Json(out.lexically_normal().string());
        });
        add("normalize", [](App&, const CommandCall& c) {
            return Json(fs::path(need<std::string>(c, "path")).lexically_normal().string());
        });
        add("basename", [](App&, const CommandCall& c) {
            fs::path p = fs::path(need<std::string>(c, "path")).lexically_normal();
            std::string name = (p.has_filename() ? p : p.parent_path()).filename().string();
            if (auto ext = maybe<std::string>(c, "ext"); ext && name.ends_with(*ext)) {
                name.resize(name.size() - ext->size());
            }
            return Json(name);
        });
        add("dirname", [](App&, const CommandCall& c) {
            return Json(fs::path(need<std::string>(c, "path")).parent_path().string());
        });
        add("extname", [](App&, const CommandCall& c) {
            const std::string ext = fs::path(need<std::string>(c, "path")).extension().string();
            if (ext.empty()) throw CommandError{"path has no extension"};
            return Json(ext.substr(1));
        });
        add("is_absolute", [](App&, const CommandCall& c) {
            return Json(fs::path(need<std::string>(c, "path")).is_absolute());
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_path_service() {
    return std::make_unique<PathService>();
}

}  // namespace tw::host
