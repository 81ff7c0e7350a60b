// Operating-system information for the page.

#include <QLocale>
#include <QSysInfo>

#include "host/services.h"
#include "platform_name.h"
#include "table_service.h"

namespace tw::host {
namespace {

// Answers questions about the system from Qt, the platform name helper or a branch fixed at
// compile time; the commands read no arguments and keep no state.
class OsService : public TableService {
public:
    OsService() : TableService("os") {
        // The system's family name, not the distribution's ("linux", never "debian").
        add("platform", [](App&, const CommandCall&) { return Json(platform_name()); });
        add("os_type", [](App&, const CommandCall&) { return Json(platform_name()); });
        add("family", [](App&, const CommandCall&) {
#ifdef _WIN32
            return Json("windows");
#else
            return Json("unix");
#endif
        });
        add("version", [](App&, const CommandCall&) {
            return Json(QSysInfo::productVersion().toStdString());
        });
        // The processor the program is running on, which can differ from the one it was built for.
        add("arch", [](App&, const CommandCall&) {
            return Json(QSysInfo::currentCpuArchitecture().toStdString());
        });
        add("exe_extension", [](App&, const CommandCall&) {
#ifdef _WIN32
            return Json("exe");
#else
            // An empty text rather than null, so the answer is a string on both branches.
            return Json("");
#endif
        });
        // A language tag with dashes, such as de-AT, not the de_AT form.
        add("locale", [](App&, const CommandCall&) {
            return Json(QLocale::system().bcp47Name().toStdString());
        });
        add("hostname", [](App&, const CommandCall&) {
            return Json(QSysInfo::machineHostName().toStdString());
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_os_service() {
    return std::make_unique<OsService>();
}

}  // namespace tw::host
