// Opens web pages, mail addresses and files with the system, inside the opener's scopes.

#include <QDesktopServices>
#include <QUrl>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

class OpenerService : public TableService {
public:
    OpenerService() : TableService("opener") {
        add("open_url", [](App&, const CommandCall& c) -> CommandResult {
            const auto url_arg = arg<std::string>(c, "url");
            if (!url_arg) return std::unexpected(url_arg.error());
            const std::string& url = *url_arg;
            const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
            if (!c.scope || !parsed.isValid() || !url_allowed(*c.scope, url)) {
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope, "Not allowed to open url " + url));
            }
            if (!QDesktopServices::openUrl(parsed))
                return std::unexpected(
                    CommandError(ErrorKind::unavailable, "Failed to open url " + url));
            return Json(nullptr);
        });
        add("open_path", [](App& a, const CommandCall& c) -> CommandResult {
            const auto path_arg = arg<std::string>(c, "path");
            if (!path_arg) return std::unexpected(path_arg.error());
            const std::string& path = *path_arg;
            const auto ok = c.scope
                                ? a.paths().check(*c.scope, path)
                                : std::expected<std::filesystem::path, CommandError>(
                                      std::unexpected(CommandError(ErrorKind::out_of_scope, "")));
            if (!ok)
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope, "Not allowed to open path " + path));
            if (!QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(ok->string())))) {
                return std::unexpected(
                    CommandError(ErrorKind::unavailable, "Failed to open path " + path));
            }
            return Json(nullptr);
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_opener_service() {
    return std::make_unique<OpenerService>();
}

}  // namespace tw::host
