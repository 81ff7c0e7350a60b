/*
 * Builds the one host that a test process shares and gives tests a synchronous way to talk to it.
 * The environment is redirected to a temporary home first, then the Qt application is created,
 * then the host with its services. Commands are dispatched with a reply that fills a slot while
 * the event loop is pumped, and byte answers are taken from the host by the token in their
 * address.
 */
#include "test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <optional>

#include "host/services.h"

namespace tw::host::test_support {

const std::filesystem::path& home() {
    static const std::filesystem::path folder = [] {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tw-host-test-XXXXXX";
        std::filesystem::path p = mkdtemp(pattern);
        setenv("HOME", p.c_str(), 1);
        for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                              "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "APPDATA"}) {
            // Values inherited from the user's session would otherwise take precedence over HOME
            // and lead outside the temporary folder.
            unsetenv(v);
        }
        return p;
    }();
    return folder;
}

// The first call in a process fixes the services: a later call returns the existing host and drops
// the list it was given.
App& app_with(std::vector<std::unique_ptr<HostService>> services) {
    static std::unique_ptr<App> app;
    if (app) return *app;
    home();
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static
    // like the application itself.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    // Must be set before the QApplication is constructed, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication qt(argc, argv);
    QCoreApplication::setApplicationName("studio.velloran.tamblewick");
    HostBuilder builder;
    for (auto& s : services) builder.service(std::move(s));
    app = std::move(
        *App::build(std::move(builder), config::build_app_context(config::embedded_asset_table())));
    return *app;
}

App& service_app() {
    std::vector<std::unique_ptr<HostService>> services;
    FsServices files = make_fs_services();
    services.push_back(std::move(files.fs));
    services.push_back(std::move(files.resources));
    services.push_back(make_path_service());
    services.push_back(make_store_service(home() / "store"));
    services.push_back(make_app_service());
    services.push_back(make_midi_service());
    services.push_back(make_http_service());
    services.push_back(make_dialog_service());
    services.push_back(make_opener_service());
    return app_with(std::move(services));
}

CommandResult call(App& app, std::string name, Json args, std::string origin, std::string window) {
    // Shared with the reply, so an answer arriving after the timeout still writes to live storage.
    auto out = std::make_shared<std::optional<CommandResult>>();
    CommandCall c{std::move(name), std::move(args), std::move(origin), std::move(window)};
    app.dispatch(c, Reply([out](CommandResult r) { *out = std::move(r); }));
    QElapsedTimer timer;
    timer.start();
    while (!*out && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return out->value_or(std::unexpected(CommandError(ErrorKind::failed, "no answer")));
}

// A wrongly shaped answer or address fails the test, but bytes no longer held only give nullopt,
// so a caller can check that a second fetch finds nothing.
std::optional<std::string> fetch_bytes(App& app, const Json& answer) {
    const bool shaped = answer.is_object() && answer.contains("url") && answer["url"].is_string();
    EXPECT_TRUE(shaped) << answer.dump();
    if (!shaped) return std::nullopt;
    const std::string url = answer["url"];
    const auto token = ByteAnswers::token_of(url);
    EXPECT_TRUE(token) << url;
    if (!token) return std::nullopt;
    auto bytes = app.byte_answers().take(*token);
    if (!bytes) return std::nullopt;
    EXPECT_EQ(answer["size"], bytes->size());
    return bytes->toStdString();
}

}  // namespace tw::host::test_support
