/*
 * Answers the page's questions about the program and takes in its log lines, through services
 * built on a table of named handlers. The constructors fill the tables, and each handler returns
 * its result directly instead of keeping the reply for later. A further service holds a name
 * without any commands. The classes stay private to this unit; callers get them through the
 * factory functions at the end.
 */
#include <QtGlobal>

#include "host/app.h"
#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

class AppService : public TableService {
public:
    AppService() : TableService("app") {
        add("version", [](App& app, const CommandCall&) -> CommandResult {
            return Json(app.context().config.version);
        });
        add("name", [](App& app, const CommandCall&) -> CommandResult {
            return Json(app.context().config.product_name);
        });
        add("identifier", [](App& app, const CommandCall&) -> CommandResult {
            return Json(app.context().config.identifier);
        });
        // Both names give the version of the Qt library loaded at run time, which may differ from
        // the one compiled against.
        for (const char* framework : {"tauri_version", "host_version"}) {
            add(framework,
                [](App&, const CommandCall&) -> CommandResult { return Json(qVersion()); });
        }
        add("bundle_type", [](App&, const CommandCall&) -> CommandResult { return Json(nullptr); });
        // A fixed no, in line with the navigation policy, which never gives the page a second
        // view.
        add("supports_multiple_windows",
            [](App&, const CommandCall&) -> CommandResult { return Json(false); });
    }
};

class LogService : public TableService {
public:
    explicit LogService(std::shared_ptr<FileLogger> logger)
        : TableService("log"), logger_(std::move(logger)) {
        // The handler keeps this, so the service must stay at its address for as long as its table
        // can be called.
        add("log", [this](App&, const CommandCall& call) -> CommandResult {
            auto message = arg<std::string>(call, "message");
            if (!message) return std::unexpected(message.error());
            // A missing level is read as null, which level_of turns into Debug, so only a bad
            // message makes the call fail.
            logger_->log(level_of(call.args.value("level", Json())), "webview", *message);
            return Json(nullptr);
        });
    }

private:
    // Levels as the page sends them: 1 trace .. 5 error, or their names.
    static LogLevel level_of(const Json& level) {
        // A number without a case, such as 7, leaves the switch, is not a string either, and ends
        // as Debug.
        if (level.is_number_integer()) {
            switch (level.get<int>()) {
                case 1:
                    return LogLevel::Trace;
                case 2:
                    return LogLevel::Debug;
                case 3:
                    return LogLevel::Info;
                case 4:
                    return LogLevel::Warn;
                case 5:
                    return LogLevel::Error;
            }
        }
        if (level.is_string()) {
            const std::string name = level.get<std::string>();
            if (name == "error") return LogLevel::Error;
            if (name == "warn") return LogLevel::Warn;
            if (name == "info") return LogLevel::Info;
        }
        return LogLevel::Debug;
    }

    std::shared_ptr<FileLogger> logger_;
};

// Registers a name with nothing behind it: handle returns false for every command and leaves the
// reply untouched.
class EmptyPlugin : public HostService {
public:
    explicit EmptyPlugin(std::string name) : name_(std::move(name)) {}
    // The view points into name_, so it must not outlive the service.
    std::string_view name() const override { return name_; }
    bool handle(App&, std::string_view, const CommandCall&, const Reply&) override { return false; }
    std::vector<std::string> commands() const override { return {}; }

private:
    std::string name_;
};

}  // namespace

std::unique_ptr<HostService> make_app_service() {
    return std::make_unique<AppService>();
}

std::unique_ptr<HostService> make_log_service(std::shared_ptr<FileLogger> logger) {
    return std::make_unique<LogService>(std::move(logger));
}

std::unique_ptr<HostService> make_empty_plugin(std::string name) {
    return std::make_unique<EmptyPlugin>(std::move(name));
}

}  // namespace tw::host
