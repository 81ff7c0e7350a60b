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
        add("open_url", [](App&, const CommandCall& c) {
            const std::string url = need<std::string>(c, "url");
            const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
            if (!c.scope || !parsed.isValid() || !url_allowed(*c.scope, url)) {
                throw CommandError{"Not allowed to open url " + url};
            }
            if (!QDesktopServices::openUrl(parsed)) throw CommandError{"Failed to open url " + url};
            return Json(nullptr);
        });
        add("open_path", [](App& a, const CommandCall& c) {
            const std::string path = need<std::string>(c, "path");
            auto ok = c.scope
                          ? a.paths().check(*c.scope, path)
                          : std::expected<std::filesystem::path, std::string>(std::unexpected(""));
            if (!ok) throw CommandError{"Not allowed to open path " + path};
            if (!QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(ok->string())))) {
                throw CommandError{"Failed to open path " + path};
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
