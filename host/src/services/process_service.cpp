// Process control: exit with a code, or restart the program.

#include <QCoreApplication>
#include <QProcess>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

class ProcessService : public TableService {
public:
    ProcessService() : TableService("process") {
        add("exit", [](App&, const CommandCall& c) {
            const int code = maybe<int>(c, "code").value_or(0);
            // Leave the loop, so the services' exit handling runs.
            QCoreApplication::exit(code);
            return Json(nullptr);
        });
        add("restart", [](App&, const CommandCall&) {
            QStringList args = QCoreApplication::arguments();
            const QString program = args.isEmpty() ? QString() : args.takeFirst();
            if (program.isEmpty() || !QProcess::startDetached(program, args)) {
                throw CommandError{"failed to restart the program"};
            }
            QCoreApplication::exit(0);
            return Json(nullptr);
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_process_service() {
    return std::make_unique<ProcessService>();
}

}  // namespace tw::host
