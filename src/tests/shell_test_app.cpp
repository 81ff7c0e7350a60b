/*
 * Builds the one host that the tests of a process share, and the helpers that drive it. The first
 * call of test_app() moves the home folder, then creates the Qt application, then the host;
 * function-local statics keep that order and make later calls return the same host. call_command()
 * dispatches to it and runs the event loop until the reply fills a promise, and fetched_bytes()
 * redeems the token in such an answer from the same host. The memory figures come from /proc, so
 * they need Linux.
 */
#include "shell_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "../stems/app_engine.h"
#include "dispatcher.h"
#include "host/services.h"
#include "known_folders.h"

namespace tw {

std::shared_ptr<host::FileLogger> test_logger() {
    static auto logger = [] {
        char folder[] = "/tmp/tw-shell-log-XXXXXX";
        return std::make_shared<host::FileLogger>(mkdtemp(folder));
    }();
    return logger;
}

host::App& test_app() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    // Must be set before the QApplication below is constructed, which then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every standard folder inside a fresh home.
    static const bool isolated = [] {
        char home[] = "/tmp/tw-shell-home-XXXXXX";
        setenv("HOME", mkdtemp(home), 1);
        // These would take precedence over HOME and lead back to the user's real folders.
        for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) unsetenv(v);
        return true;
    }();
    (void)isolated;
    static QApplication qt(argc, argv);
    static std::unique_ptr<host::App> app = [] {
        host::HostBuilder builder;
        host::FsServices files = host::make_fs_services();
        builder.service(host::make_app_service())
            .service(host::make_log_service(test_logger()))
            .service(std::move(files.fs))
            .service(std::move(files.resources))
            .service(host::make_store_service(host::platform::standard_folders().app_data))
            .service(host::make_http_service())
            .service(host::make_window_service())
            .service(app::make_stems_plugin());
        builder.invoke_handler(app::dispatch_command);
        return std::move(*host::App::build(
            std::move(builder), config::build_app_context(config::embedded_asset_table())));
    }();
    return *app;
}

namespace {

// The kernel writes lines such as "VmHWM:   1234 kB"; stoull skips the blanks and stops at the
// unit, so this gives 1234 * 1024 = 1,263,616. A field that is not found gives 0.
std::size_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

}  // namespace

std::size_t peak_resident_bytes() {
    return status_bytes("VmHWM");
}

std::size_t reset_peak_resident() {
    // Writing 5 sets the peak back to the current resident size. The temporary stream closes here,
    // so the reset has happened before the size is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_bytes("VmRSS");
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/tw-shell-test-XXXXXX";
    path = mkdtemp(pattern);
}

TempFolder::~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Folders a test locked are opened again first.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator enters a folder only when incremented, so the permissions added in the body are
    // in place before it descends. A failure on one entry goes to its own error code and does not
    // end the walk.
    for (fs::recursive_directory_iterator
             it(path, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ec);
}

host::CommandResult call_command(std::string name, host::Json args, std::string origin) {
    auto answer = std::make_shared<std::promise<host::CommandResult>>();
    auto future = answer->get_future();
    host::CommandCall c{std::move(name), std::move(args), std::move(origin), "main", nullptr};
    test_app().dispatch(
        c, host::Reply([answer](host::CommandResult r) { answer->set_value(std::move(r)); }));
    // Waits in short turns, because the answer may itself need the main loop. There is no time
    // limit: a command that never replies keeps the test here.
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

std::string fetched_bytes(const host::Json& answer) {
    const auto token = host::ByteAnswers::token_of(answer.value("url", std::string()));
    auto bytes = token ? test_app().byte_answers().take(*token) : std::nullopt;
    // Taking the bytes uses up the token, so a second call with the same answer ends here.
    if (!bytes) return "<no byte answer: " + answer.dump() + ">";
    EXPECT_EQ(answer["size"], bytes->size());
    return bytes->toStdString();
}

}  // namespace tw
