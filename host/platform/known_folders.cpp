/*
 * Answers where the path scopes' base folders lie, asking Qt for each one, while the roaming
 * folder is found from environment variables alone.
 */
#include "known_folders.h"

#include <QStandardPaths>
#include <cstdlib>

namespace tw::host::platform {
namespace {

std::filesystem::path location(QStandardPaths::StandardLocation kind) {
    return QStandardPaths::writableLocation(kind).toStdString();
}

}  // namespace

// The config, cache and data locations contain the application's name, so that name must be set on
// QCoreApplication before this runs.
BaseFolders standard_folders() {
    BaseFolders f;
    f.app = location(QStandardPaths::AppConfigLocation);
    f.app_cache = location(QStandardPaths::CacheLocation);
    f.app_data = location(QStandardPaths::AppDataLocation);
    f.app_log = f.app_data / "logs";
    f.document = location(QStandardPaths::DocumentsLocation);
    f.download = location(QStandardPaths::DownloadLocation);
    return f;
}

// An empty variable counts as unset: with APPDATA and XDG_CONFIG_HOME empty and HOME=/home/u, the
// answer is /home/u/.config.
std::expected<std::filesystem::path, std::string> roaming_app_data() {
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) return appdata;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return config;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config";
    }
    return std::unexpected(std::string("APPDATA not set"));
}

}  // namespace tw::host::platform
