// Process control: exit with a code, or restart the program.

#include <QCoreApplication>
#include <QProcess>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

// Ends the event loop with a given code, or starts a second copy of the program and then ends this
// one. Both commands only ask the loop to stop, so the handler still returns its answer.
class ProcessService : public TableService {
public:
    ProcessService() : TableService("process") {
        add("exit", [](App&, const CommandCall& c) -> CommandResult {
            const auto code_arg = optional_arg<int>(c, "code");
            if (!code_arg) return std::unexpected(code_arg.error());
            // Without a code the program ends with 0.
            const int code = code_arg->value_or(0);
            // Leave the loop, so the services' exit handling runs.
            QCoreApplication::exit(code);
            return Json(nullptr);
        });
        add("restart", [](App&, const CommandCall&) -> CommandResult {
            QStringList args = QCoreApplication::arguments();
            // The first argument is the program itself; the rest go to the new copy unchanged.
            const QString program = args.isEmpty() ? QString() : args.takeFirst();
            // Started before the exit below, so a failed start leaves this program running.
            if (program.isEmpty() || !QProcess::startDetached(program, args)) {
                return std::unexpected(
                    CommandError(ErrorKind::failed, "failed to restart the program"));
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
