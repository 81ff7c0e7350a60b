#pragma once
// The web-view application host: the Qt application, its windows with their web
// views, the command bridge and the registered services.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "host/byte_answers.h"
#include "host/command.h"
#include "host/permissions.h"
#include "host/service.h"

class QApplication;
class QWidget;

namespace tw::host {

class MainWindow;
class Bridge;

// PageEnded: a window's page process ended and the page is being loaded again; what the old
// page had asked for can no longer be answered.
enum class RunEvent { Ready, Exit, PageEnded };

// One end of a page's process: how it ended ("normal", "abnormal", "crashed", "killed"), its
// exit code, when (milliseconds since the epoch), and whether the page was loaded again.
struct PageEnd {
    std::string window;
    std::string status;
    int exit_code = 0;
    std::int64_t at_ms = 0;
    bool reloaded = true;
};

// The program's own command handler: true when it knows the name (and answers
// through the reply), false to let the host refuse the call.
using CommandHandler = std::function<bool(App&, const CommandCall&, const Reply&)>;
using SetupStep = std::function<std::expected<void, std::string>(App&)>;
using RunEventHandler = std::function<void(App&, RunEvent)>;

class HostBuilder {
public:
    HostBuilder& service(std::unique_ptr<HostService> service);
    HostBuilder& invoke_handler(CommandHandler handler);
    HostBuilder& setup(SetupStep step);

private:
    friend class App;
    std::vector<std::unique_ptr<HostService>> services_;
    CommandHandler handler_;
    SetupStep setup_;
};

class App {
public:
    // Needs the QApplication to exist already.
    static std::expected<std::unique_ptr<App>, std::string> build(HostBuilder builder,
                                                                  config::AppContext context);
    ~App();

    // Creates the configured windows, calls the set-up step and runs the event loop;
    // after the services' exit handling and the exit event it closes every window
    // and answers the loop's exit code. The caller ends the process with it.
    int run(RunEventHandler on_run_event);

    const config::AppContext& context() const { return context_; }
    MainWindow* window(std::string_view label) const;

    // Sends a named event with a JSON payload to every window's page; any thread.
    void emit_event(std::string_view event, const Json& payload);

    // Routes one call from a page: the origin check, then for "plugin:" calls the
    // permission check and the service, otherwise the program's own handler.
    void dispatch(const CommandCall& call, const Reply& reply);

    // The file and opener path scope, with the paths picked in dialogs this run.
    PathScope& paths() { return paths_; }

    // Bytes commands answer with, held until the asking page fetches them.
    ByteAnswers& byte_answers() { return *byte_answers_; }

    // A page's bridge has connected. A page after the window's first replaced one: what the
    // page before held goes (end_page_state).
    void page_ready(std::string_view window_label);

    // A window's page process ended; the window loads the page again (or says why not). What
    // the page held goes with it (end_page_state).
    void page_ended(PageEnd end);

    // Everything a page was granted or held goes: the files it had open are closed, its picks
    // and temporaries dropped (the temporaries' files removed), and every service told
    // (HostService::on_page_ended). The next page has what the user grants it from then on.
    void end_page_state();
    // The ends of page processes this run not yet taken by a page, oldest first.
    std::vector<PageEnd> take_page_ends();

    template <typename T>
    T* service_of() const {
        for (const auto& s : builder_.services_) {
            if (auto* found = dynamic_cast<T*>(s.get())) return found;
        }
        return nullptr;
    }

private:
    explicit App(HostBuilder builder, config::AppContext context);
    std::expected<void, std::string> create_windows();
    void route(const CommandCall& call, const Reply& reply);

    HostBuilder builder_;
    config::AppContext context_;
    PathScope paths_;
    std::shared_ptr<ByteAnswers> byte_answers_ = std::make_shared<ByteAnswers>();
    std::vector<std::unique_ptr<MainWindow>> windows_;
    RunEventHandler on_run_event_;
    std::vector<PageEnd> page_ends_;                 // main thread only
    std::map<std::string, int, std::less<>> pages_;  // pages each window has served; main thread
};

// Registers the application scheme; must run before the QApplication is created.
void register_app_scheme();

}  // namespace tw::host
