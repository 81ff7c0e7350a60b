#include "run.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "../stems/stems_commands.h"
#include "context_thread.h"
#include "dispatcher.h"
#include "host/app.h"
#include "host/deep_link.h"
#include "host/logging.h"
#include "host/services.h"
#include "host/terminal_output.h"
#include "host/write_journal.h"
#include "known_folders.h"
#include "launch_environment.h"
#include "panic.h"
#include "program_services.h"
#include "render_backend.h"
#include "second_instance.h"
#include "setup.h"
#include "single_instance.h"

namespace tw::app {
namespace {

std::vector<std::string> arguments() {
    std::vector<std::string> out;
    for (const QString& a : QCoreApplication::arguments()) out.push_back(a.toStdString());
    return out;
}

// At exit no separation job or sidecar may outlive the program. A page that ended takes its
// splits and pack download with it through the stems plugin (make_stems_plugin).
void on_run_event(host::App& app, host::RunEvent event) {
    if (event == host::RunEvent::Exit) stop_stem_jobs_at_exit(app);
}

}  // namespace

void run(int argc, char** argv) {
    install_panic_hook();
    // The terminal keeps to the program's own lines and Qt's warnings; TAMBLEWICK_DEBUG=1
    // brings back the web engine's dump and the page's console.
    host::install_terminal_filter();
    // Without a display Qt would end with a text about reinstalling; say what is missing.
    if (!host::platform::prepare_launch(argc, argv)) std::exit(1);
    host::register_app_scheme();
    // Deleted before the process ends: Qt must not be torn down by exit handlers.
    auto* qt_app = new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("studio.velloran.tamblewick"));
    QCoreApplication::setOrganizationName(QString());
    host::platform::choose_render_backend();

    // A second launch hands its command line to the running copy and ends here.
    static host::App* running = nullptr;
    auto* guard = new host::platform::SingleInstanceGuard(
        QStringLiteral("studio.velloran.tamblewick"), qt_app);
    const auto role =
        guard->acquire(QCoreApplication::arguments(), QDir::currentPath(),
                       [](std::vector<std::string> args, std::string cwd) {
                           if (!running) return;
                           on_second_instance(*running, args, cwd);
                           if (auto* links = running->service_of<host::DeepLinkService>()) {
                               links->on_new_launch(*running, args);
                           }
                       });
    if (role == host::platform::InstanceRole::HandedOver) std::exit(0);

    const host::BaseFolders folders = host::platform::standard_folders();
    auto logger = std::make_shared<host::FileLogger>(folders.app_log);
    host::install_logger(logger);

    // What a killed run left half-written goes before this run writes anything: every
    // temporary its journal still names, wherever it lies. The page asks what went.
    host::use_write_journal(folders.app_cache / "write-journal");
    for (const host::InterruptedWrite& write : host::sweep_write_journal()) {
        host::log(host::LogLevel::Warn, "app_lib",
                  "Removed the unfinished write of " + write.target + " (" +
                      std::to_string(write.bytes) + " bytes in " + write.temporary + ")");
    }

    host::HostBuilder builder;
    for (auto& service : program_services(folders, logger, arguments())) {
        builder.service(std::move(service));
    }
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

    auto app = host::App::build(std::move(builder), std::move(*context));
    if (!app) {
        std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
        std::abort();
    }
    running = app->get();
    const int code = (*app)->run(on_run_event);
    running = nullptr;
    app->reset();
    delete qt_app;
    std::exit(code);
}

}  // namespace tw::app
