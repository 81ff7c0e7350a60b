#include "run.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "context_thread.h"
#include "dispatcher.h"
#include "host/app.h"
#include "host/logging.h"
#include "host/services.h"
#include "panic.h"
#include "setup.h"

namespace tw::app {
namespace {

std::filesystem::path log_folder() {
    return (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs").toStdString();
}

void on_run_event(host::App&, host::RunEvent) {}

}  // namespace

void run(int argc, char** argv) {
    install_panic_hook();
    QCoreApplication::setApplicationName(QStringLiteral("studio.velloran.tamblewick"));
    QCoreApplication::setOrganizationName(QString());

    auto logger = std::make_shared<host::FileLogger>(log_folder());
    host::install_logger(logger);

    host::HostBuilder builder;
    builder.service(host::make_unavailable_service("single-instance"))
        .service(host::make_log_service(logger))
        .service(host::make_unavailable_service("opener"))
        .service(host::make_unavailable_service("store"))
        .service(host::make_unavailable_service("process"))
        .service(host::make_unavailable_service("dialog"))
        .service(host::make_unavailable_service("os"))
        .service(host::make_unavailable_service("notification"))
        .service(host::make_unavailable_service("fs"))
        .service(host::make_unavailable_service("http"))
        .service(host::make_unavailable_service("deep-link"))
        .service(host::make_unavailable_service("tw-share"))
        .service(host::make_unavailable_service("tw-stems"))
        .service(host::make_unavailable_service("midi"))
        .service(host::make_app_service());
    builder.invoke_handler(dispatch_command);
    builder.setup(app_setup);

    const config::AssetTable& assets = config::embedded_asset_table();
    auto context = create_context_on_thread(assets);
    if (!context) {
        if (context.error().kind == ContextFailure::ThreadNotStarted) {
            std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                         context.error().detail.c_str());
            std::abort();
        }
        std::fputs("The generated context panicked during creation\n", stderr);
        std::exit(101);
    }

    host::register_app_scheme();
    static QApplication qt_app(argc, argv);
    auto app = host::App::build(std::move(builder), std::move(*context));
    if (!app) {
        std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
        std::abort();
    }
    (*app)->run(on_run_event);
}

}  // namespace tw::app
