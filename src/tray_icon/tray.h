#pragma once
// The tray icon "main": its menu, its two images and its events to the UI.

#include <QSystemTrayIcon>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "host/app.h"

class QMenu;

namespace tw::app {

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
