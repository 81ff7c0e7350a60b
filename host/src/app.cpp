/*
 * Owns the host's life from start to exit and passes the page's calls to the code that answers
 * them. HostBuilder collects services, a command handler and a set-up step; App::build takes them
 * over, and run creates the windows, starts the services and enters the Qt event loop. Calls come
 * in through dispatch, which catches exceptions around route, where size, origin and permission
 * are checked in turn. When a page is replaced or ends, its unfetched answers, temporaries and
 * path grants are cleared, while the window stays.
 */
#include "host/app.h"

#include <QApplication>
#include <QWebEngineUrlScheme>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "bridge.h"
#include "host/argument_bounds.h"
#include "host/file_io.h"
#include "host/logging.h"
#include "host/panic_boundary.h"
#include "host/write_journal.h"
#include "known_folders.h"
#include "main_window.h"

namespace tw::host {

// Qt WebEngine reads custom schemes when it starts, so this must run before the first use of any
// of its classes, and before the application object.
void register_app_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(config::kAppScheme.data(), config::kAppScheme.size()));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so that the page gets storage, databases and crypto like an https page.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The order of registration matters: route asks the services in this order, and the start, page
// and exit notices follow it too.
HostBuilder& HostBuilder::service(std::unique_ptr<HostService> service) {
    services_.push_back(std::move(service));
    return *this;
}

// There is one handler; a second call replaces the first, and the same goes for setup.
HostBuilder& HostBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

HostBuilder& HostBuilder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

App::App(HostBuilder builder, config::AppContext context)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      paths_(platform::standard_folders()) {}

App::~App() = default;

std::expected<std::unique_ptr<App>, std::string> App::build(HostBuilder builder,
                                                            config::AppContext context) {
    if (!QApplication::instance()) return std::unexpected("the Qt application does not exist");
    if (!context.assets) return std::unexpected("the configuration holds no asset table");
    return std::unique_ptr<App>(new App(std::move(builder), std::move(context)));
}

std::expected<void, std::string> App::create_windows() {
    QWebEngineProfile* profile = application_profile(context_, byte_answers_);
    for (const config::WindowConfig& config : context_.config.windows) {
        if (!config.create) continue;
        windows_.push_back(std::make_unique<MainWindow>(*this, config, profile));
    }
    return {};
}

MainWindow* App::window(std::string_view label) const {
    // Returns null for an unknown label. The window stays owned by windows_, so the pointer is
    // good only until run clears that list.
    for (const auto& w : windows_) {
        if (w->label() == label) return w.get();
    }
    return nullptr;
}

void App::emit_event(std::string_view event, const Json& payload) {
    const QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
    // With the replace handler, invalid UTF-8 in a payload becomes the replacement character; the
    // default handler would throw instead.
    const QString json =
        QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    for (const auto& w : windows_) w->bridge()->send_event(name, json);
}

void App::dispatch(const CommandCall& call, const Reply& reply) {
    // Nothing a page sends may bring the host down: what escapes a command is
    // reported as a panic and answered as the call's error.
    try {
        route(call, reply);
    } catch (...) {
        const std::string message = report_current_exception(std::source_location::current());
        reply.reject(ErrorKind::internal, "Command " + call.name + " failed: " + message);
    }
}

void App::route(const CommandCall& call, const Reply& reply) {
    // Bounded before anything else reads them: no name or argument is copied, echoed or
    // walked at a size no call needs.
    if (call.name.size() > kMaxCommandNameBytes) {
        // Only the first 64 bytes or so of an overlong name go into the error.
        reply.reject(ErrorKind::not_found, "Command " + shown_text(call.name, 64) + " not found");
        return;
    }
    if (auto refused = argument_beyond_bounds(call)) {
        reply.reject(std::move(*refused));
        return;
    }
    const std::string not_found = "Command " + call.name + " not found";
    // Only the program's own pages may call anything.
    if (call.origin != config::kAppOrigin) {
        reply.reject(ErrorKind::out_of_scope, call.name + " not allowed on origin " + call.origin);
        return;
    }
    constexpr std::string_view plugin_prefix = "plugin:";
    if (!call.name.starts_with(plugin_prefix)) {
        // The handler returns true when it has taken the call, and then owes the reply; false
        // means that it does not know the name.
        if (builder_.handler_ && builder_.handler_(*this, call, reply)) return;
        reply.reject(ErrorKind::not_found, not_found);
        return;
    }
    // For "plugin:fs|read_file", `rest` is "fs|read_file" and the bar is at 2, giving the service
    // "fs" and the command "read_file". Permissions are checked against the full name with its
    // prefix.
    const std::string_view rest = std::string_view(call.name).substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        reply.reject(ErrorKind::not_found, not_found);
        return;
    }
    const CallSite site{call.window_label, call.window_label, true};
    auto scope = check_command(context_.permissions, call.name, site);
    if (!scope) {
        reply.reject(ErrorKind::out_of_scope, scope.error());
        return;
    }
    // The call is const, so the granted scope goes into a copy. The shared pointer lets a service
    // keep the scope after this function has returned.
    CommandCall checked = call;
    checked.scope = std::make_shared<const CommandScope>(std::move(*scope));
    const std::string_view service_name = rest.substr(0, bar);
    const std::string_view command = rest.substr(bar + 1);
    // A service that returns false has not taken the command, so the search goes on; if none takes
    // it, the call is answered as not found.
    for (const auto& service : builder_.services_) {
        if (service->name() == service_name && service->handle(*this, command, checked, reply)) {
            return;
        }
    }
    reply.reject(ErrorKind::not_found, not_found);
}

void App::page_ready(std::string_view window_label) {
    // What an earlier page of the window was answered and never fetched goes with it.
    byte_answers_->drop_window(window_label);
    // A new label starts at 0 and counts to 1, so the first page of a window clears nothing. From
    // the second on, the state of the page before it is ended before the services hear of the new
    // one.
    auto [count, first] = pages_.try_emplace(std::string(window_label), 0);
    if (++count->second > 1) end_page_state();
    for (const auto& service : builder_.services_) service->on_page_ready(*this);
}

void App::end_page_state() {
    for (const auto& service : builder_.services_) service->on_page_ended(*this);
    std::size_t removed = 0;
    for (const std::filesystem::path& temporary : held_temporaries()) {
        // Only the host names its temporaries: removed by that name in its own folder.
        if (remove_path(GrantedPath{temporary, temporary.parent_path()}, false)) ++removed;
        // Done whether or not the removal worked; only files really removed are counted.
        settle_held_temporary(temporary);
    }
    const auto dropped = paths_.drop_page_grants();
    if (!dropped.empty() || removed > 0)
        log(LogLevel::Info, "host",
            "The page that ended held " + std::to_string(dropped.size()) +
                " temporaries; removed " + std::to_string(removed) + " of them");
}

// Called when a page's process has ended. `end` is moved into the list near the bottom, so
// everything that reads its fields has to come before that.
void App::page_ended(PageEnd end) {
    byte_answers_->drop_window(end.window);
    log(end.reloaded ? LogLevel::Warn : LogLevel::Error, "host",
        "The page of window '" + end.window + "' ended (" + end.status + ", exit code " +
            std::to_string(end.exit_code) + ")" +
            (end.reloaded ? "; loading it again" : "; it ended too often to load again"));
    end_page_state();
    // Kept for the next page to tell the user; a page that never asks keeps no more than this.
    constexpr std::size_t kKeptEnds = 32;
    // At 32 entries the oldest makes room, so the 33rd end pushes out the first.
    if (page_ends_.size() == kKeptEnds) page_ends_.erase(page_ends_.begin());
    page_ends_.push_back(std::move(end));
    if (on_run_event_) on_run_event_(*this, RunEvent::PageEnded);
}

std::vector<PageEnd> App::take_page_ends() {
    // The list is left empty, so each end is handed out once.
    return std::exchange(page_ends_, {});
}

// Blocks until the application quits and returns its exit code. A failure to create the windows or
// in the set-up step throws before the event loop starts, so neither Ready nor Exit is sent and
// on_exit is not called.
int App::run(RunEventHandler on_run_event) {
    // Ready: the configured windows first, then the services and the set-up step.
    if (auto created = create_windows(); !created) {
        throw std::runtime_error("Failed to setup app: " + created.error());
    }
    for (const auto& service : builder_.services_) service->on_ready(*this);
    if (builder_.setup_) {
        if (auto done = builder_.setup_(*this); !done) {
            throw std::runtime_error("Failed to setup app: " + done.error());
        }
    }
    // Kept for page_ended, which runs from the event loop. It is set only after the set-up has
    // succeeded.
    on_run_event_ = on_run_event;
    if (on_run_event) on_run_event(*this, RunEvent::Ready);

    const int code = QApplication::exec();

    for (const auto& service : builder_.services_) service->on_exit(*this);
    if (on_run_event) on_run_event(*this, RunEvent::Exit);
    // Pages first, then their profile, while the Qt application still exists.
    windows_.clear();
    release_application_profile();
    return code;
}

}  // namespace tw::host
