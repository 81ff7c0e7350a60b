#include <QtGlobal>

#include "host/app.h"
#include "host/services.h"

namespace tw::host {
namespace {

class AppService : public HostService {
public:
    std::string_view name() const override { return "app"; }

    bool handle(App& app, std::string_view command, const CommandCall&,
                const Reply& reply) override {
        const config::AppConfig& c = app.context().config;
        if (command == "version") return reply.resolve(c.version), true;
        if (command == "name") return reply.resolve(c.product_name), true;
        if (command == "identifier") return reply.resolve(c.identifier), true;
        if (command == "tauri_version" || command == "host_version") {
            return reply.resolve(qVersion()), true;
        }
        if (command == "bundle_type") return reply.resolve(nullptr), true;
        if (command == "supports_multiple_windows") return reply.resolve(false), true;
        return false;
    }
};

class LogService : public HostService {
public:
    explicit LogService(std::shared_ptr<FileLogger> logger) : logger_(std::move(logger)) {}
    std::string_view name() const override { return "log"; }

    bool handle(App&, std::string_view command, const CommandCall& call,
                const Reply& reply) override {
        if (command != "log") return false;
        auto message = arg<std::string>(call, "message");
        if (!message) return reply.reject(message.error()), true;
        logger_->log(level_of(call.args.value("level", Json())), "webview", *message);
        reply.resolve(nullptr);
        return true;
    }

private:
    // Levels as the page sends them: 1 trace .. 5 error, or their names.
    static LogLevel level_of(const Json& level) {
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

class EmptyPlugin : public HostService {
public:
    explicit EmptyPlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool handle(App&, std::string_view, const CommandCall&, const Reply&) override { return false; }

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
