#pragma once
// The tray icon "main": its menu, its two images and its events to the UI.

#include <QSystemTrayIcon>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/app.h"

class QMenu;

namespace tw::app {

// A menu item was chosen {message: item id}; the icon was clicked {message: "left-click"}.
inline constexpr std::string_view kTrayMenuEvent = "systemTray";
inline constexpr std::string_view kTrayClickEvent = "system-tray";

// True while the alternate image is shown.
struct TrayIconToggle {
    std::mutex mutex;
    bool alternate = false;
};
TrayIconToggle& tray_icon_toggle();

// The menu's labels are English whatever the language code.
std::expected<std::unique_ptr<QMenu>, std::string> build_tray_menu(host::App& app,
                                                                   std::string_view lang);

// Creates the tray icon; fails only when the standard image cannot be decoded.
std::expected<void, std::string> create_tray_icon(host::App& app);
// The tray icon "main", or nullptr when there is none.
QSystemTrayIcon* tray_icon();

void on_tray_menu_event(host::App& app, std::string_view id);
void on_tray_icon_event(host::App& app, QSystemTrayIcon::ActivationReason reason);

// Sends {message} as the named event to the UI.
void emit_tray_event(host::App& app, std::string_view event, std::string_view message);

}  // namespace tw::app
