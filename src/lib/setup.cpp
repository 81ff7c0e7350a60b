#include "setup.h"

#include "../stems/stems_commands.h"
#include "../tray_icon/tray.h"
#include "host/logging.h"
#include "host/window.h"
#include "panic.h"

namespace tw::app {
namespace {

// The origin the pages are served from, then the development server's.
std::vector<std::string> own_origins() {
    return {std::string(config::kAppOrigin), "http://localhost:1420"};
}

}  // namespace

std::expected<void, std::string> app_setup(host::App& app) {
    if (auto tray = create_tray_icon(app); !tray) fatal_error(tray.error());
    tray_icon_toggle();  // registered once, false at start

    if (host::window_exists(app, "main")) {
        host::show_and_focus(app, "main");
        const auto origins = own_origins();
        if (auto granted = host::grant_microphone_permission(app, "main", origins); !granted) {
            host::log(
                host::LogLevel::Warn, "app_lib",
                "Could not reach WebView2 to grant microphone permission: " + granted.error());
        } else {
            for (const std::string& origin : origins) {
                host::log(host::LogLevel::Info, "app_lib",
                          "WebView2 microphone permission granted for " + origin);
            }
        }
    }

    if (host::window_exists(app, "main")) {
        // The recap's share cards copy their image and caption from the page itself.
        if (auto allowed = host::allow_clipboard_write(app, "main", own_origins()); !allowed) {
            host::log(host::LogLevel::Warn, "app_lib",
                      "Could not let the page write to the clipboard: " + allowed.error());
        }
    }

    auto engine = ensure_stem_engine(app);
    if (!engine) {
        host::log(host::LogLevel::Warn, "app_lib::stems",
                  "Stem cache sweep skipped: " + engine.error());
    }
    return {};
}

}  // namespace tw::app
