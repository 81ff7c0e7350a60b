/*
 * Prepares the tray, the main window's permissions and the stem engine once the host is ready. The
 * tray comes first and its failure is fatal; failures in the later steps are only logged, so
 * app_setup still returns success. Both permission grants take their origins from own_origins.
 */
#include "setup.h"

#include "../stems/stems_commands.h"
#include "../tray_icon/tray.h"
#include "host/logging.h"
#include "host/window.h"
#include "panic.h"

namespace tw::app {

std::vector<std::string> own_origins(const config::AppConfig& config) {
    std::vector<std::string> origins{std::string(config::kAppOrigin)};
    if (config.development_build && !config.dev_url.empty()) {
        // Works on a copy, since the configuration is const; every slash at the end goes, so an
        // address ending in "//" loses both.
        std::string dev = config.dev_url;
        while (dev.ends_with('/')) dev.pop_back();
        origins.push_back(dev);
    }
    return origins;
}

std::expected<void, std::string> app_setup(host::App& app) {
    if (auto tray = create_tray_icon(app); !tray) fatal_error(tray.error());
    tray_icon_toggle();  // registered once, false at start

    if (host::window_exists(app, "main")) {
        host::show_and_focus(app, "main");
        const auto origins = own_origins(app.context().config);
        if (auto granted = host::grant_microphone_permission(app, "main", origins); !granted) {
            host::log(
                host::LogLevel::Warn, "app_lib",
                "Could not reach the web view to grant microphone permission: " + granted.error());
        } else {
            for (const std::string& origin : origins) {
                host::log(host::LogLevel::Info, "app_lib",
                          "Web view microphone permission granted for " + origin);
            }
        }
    }

    // Separate from the microphone step, so a refusal there does not keep the clipboard from being
    // allowed.
    if (host::window_exists(app, "main")) {
        // The recap's share cards copy their image and caption from the page itself.
        if (auto allowed =
                host::allow_clipboard_write(app, "main", own_origins(app.context().config));
            !allowed) {
            host::log(host::LogLevel::Warn, "app_lib",
                      "Could not let the page write to the clipboard: " + allowed.error());
        }
    }

    // Called for its effect: the registry keeps the engine for later commands, and a failure here
    // leaves them to try again.
    auto engine = ensure_stem_engine(app);
    if (!engine) {
        host::log(host::LogLevel::Warn, "app_lib::stems",
                  "Stem cache sweep skipped: " + engine.error());
    }
    return {};
}

}  // namespace tw::app
