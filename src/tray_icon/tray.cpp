/*
 * Builds the tray icon and its menu, and turns clicks on either into UI events and window or
 * process actions. Menu items carry a string id that their triggered signal hands to one handler,
 * which first tells the UI and then acts on the id. The icon pointer and the toggle flag are
 * process-wide state.
 */
#include "tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "host/window.h"

// Stays outside the namespaces because Q_INIT_RESOURCE declares a global function and would not
// link from inside one.
static void init_tray_resources() {
    Q_INIT_RESOURCE(tray);
}

namespace tw::app {
namespace {

QSystemTrayIcon* g_tray = nullptr;

// Null when the image cannot be decoded.
QIcon tray_image(bool alternate) {
    init_tray_resources();
    QIcon icon(alternate ? QStringLiteral(":/tray/tray-alternate.ico")
                         : QStringLiteral(":/tray/tray-standard.ico"));
    // A QIcon made from a path is not null even when the file is missing, so the sizes decide and
    // callers can rely on isNull().
    return icon.availableSizes().isEmpty() ? QIcon() : icon;
}

QAction* item(host::App& app, QMenu& menu, const char* id, const char* label,
              const char* shortcut = nullptr) {
    QAction* action = menu.addAction(QString::fromUtf8(label));
    if (shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
    // The handler runs long after this call, so it keeps its own copy of the id; app is held by
    // reference and must outlive the action.
    const std::string item_id = id;
    QObject::connect(action, &QAction::triggered, action,
                     [&app, item_id] { on_tray_menu_event(app, item_id); });
    return action;
}

}  // namespace

TrayIconToggle& tray_icon_toggle() {
    static TrayIconToggle toggle;
    return toggle;
}

QSystemTrayIcon* tray_icon() {
    return g_tray;
}

std::expected<std::unique_ptr<QMenu>, std::string> build_tray_menu(host::App& app,
                                                                   std::string_view) {
    auto menu = std::make_unique<QMenu>();
    QMenu* sub = menu->addMenu(QStringLiteral("Sub Menu!"));
    item(app, *sub, "bf-sep", "Before Separator");
    sub->addSeparator();
    item(app, *sub, "af-sep", "After Separator");
    item(app, *menu, "toggle-visibility", "Hide Window", "Ctrl+Shift+T");
    item(app, *menu, "quit", "Quit", "Ctrl+Q");
    item(app, *menu, "toggle-tray-icon", "Toggle the tray icon");
    return menu;
}

std::expected<void, std::string> create_tray_icon(host::App& app) {
    const QIcon standard = tray_image(false);
    // Checked before anything is created, so on failure g_tray stays unchanged.
    if (standard.isNull()) return std::unexpected(std::string("SystemTray1.icon not found"));
    auto menu = build_tray_menu(app, "en");
    if (!menu) return {};  // no tray icon this run
    g_tray = new QSystemTrayIcon(standard, QCoreApplication::instance());
    g_tray->setObjectName(QStringLiteral("main"));
    g_tray->setToolTip(QStringLiteral("App Tooltip"));
    // QSystemTrayIcon does not take ownership of its menu, so release() keeps it alive after this
    // function returns.
    g_tray->setContextMenu(menu->release());
    QObject::connect(g_tray, &QSystemTrayIcon::activated, g_tray,
                     [&app](QSystemTrayIcon::ActivationReason r) { on_tray_icon_event(app, r); });
    g_tray->show();
    return {};
}

void emit_tray_event(host::App& app, std::string_view event, std::string_view message) {
    app.emit_event(event, {{"message", std::string(message)}});
}

void on_tray_menu_event(host::App& app, std::string_view id) {
    // Sent before the id is acted on, since "quit" never returns.
    if (host::window_exists(app, "main")) emit_tray_event(app, kTrayMenuEvent, id);
    if (id == "toggle-tray-icon") {
        TrayIconToggle& toggle = tray_icon_toggle();
        // Held across image choice, icon change and flip, so image and flag change together: with
        // alternate false, the alternate image is loaded and the flag becomes true.
        std::lock_guard lock(toggle.mutex);
        const QIcon next = tray_image(!toggle.alternate);
        if (g_tray) g_tray->setIcon(next);  // a null image clears the tray's image
        toggle.alternate = !toggle.alternate;
    } else if (id == "quit") {
        // _Exit does not flush stdio buffers, so pending output is written first.
        std::fflush(nullptr);
        std::_Exit(0);  // at once: no exit handling runs
    } else if (id == "toggle-visibility") {
        host::toggle_visibility(app, "main");
    }
}

void on_tray_icon_event(host::App& app, QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // Without a main window the click is only printed.
            if (host::window_exists(app, "main")) {
                emit_tray_event(app, kTrayClickEvent, "left-click");
                host::show_and_focus(app, "main");
            }
            std::puts("system tray received a left click");
            break;
        case QSystemTrayIcon::Context:
            std::puts("system tray received a right click");
            break;
        case QSystemTrayIcon::DoubleClick:
            std::puts("system tray received a double click");
            break;
        default:
            break;
    }
    std::fflush(stdout);
}

}  // namespace tw::app
