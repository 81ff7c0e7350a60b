// Window control for the page: the calling window's size, state and frame.

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include "host/services.h"
#include "main_window.h"
#include "table_service.h"

namespace tw::host {
namespace {

MainWindow& target(App& app, const CommandCall& call) {
    const std::string label = maybe<std::string>(call, "label").value_or(call.window_label);
    MainWindow* w = app.window(label);
    if (!w) throw CommandError{"window not found"};
    return *w;
}

Json size_of(const QSize& s, qreal scale) {
    return {{"width", static_cast<int>(s.width() * scale)},
            {"height", static_cast<int>(s.height() * scale)}};
}

Json position_of(const QPoint& p, qreal scale) {
    return {{"x", static_cast<int>(p.x() * scale)}, {"y", static_cast<int>(p.y() * scale)}};
}

Json monitor_of(const QScreen* screen) {
    if (!screen) return nullptr;
    const qreal scale = screen->devicePixelRatio();
    return {{"name", screen->name().toStdString()},
            {"size", size_of(screen->size(), scale)},
            {"position", position_of(screen->geometry().topLeft(), scale)},
            {"scaleFactor", scale}};
}

class WindowService : public TableService {
public:
    using Query = Json (*)(MainWindow&);
    using Action = void (*)(MainWindow&);

    WindowService() : TableService("window") {
        const std::pair<const char*, Action> actions[] = {
            {"close", [](MainWindow& w) { w.close(); }},
            {"maximize", [](MainWindow& w) { w.showMaximized(); }},
            {"unmaximize", [](MainWindow& w) { w.showNormal(); }},
            {"minimize", [](MainWindow& w) { w.showMinimized(); }},
            {"unminimize", [](MainWindow& w) { w.showNormal(); }},
            {"show", [](MainWindow& w) { w.show(); }},
            {"set_focus",
             [](MainWindow& w) {
                 w.raise();
                 w.activateWindow();
             }},
            {"toggle_maximize",
             [](MainWindow& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); }},
            {"internal_toggle_maximize",
             [](MainWindow& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); }},
            {"start_dragging",
             [](MainWindow& w) {
                 if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
             }},
        };
        for (const auto& [name, action] : actions) {
            add(name, [action](App& a, const CommandCall& c) {
                action(target(a, c));
                return Json(nullptr);
            });
        }
        const std::pair<const char*, Query> queries[] = {
            {"is_maximized", [](MainWindow& w) { return Json(w.isMaximized()); }},
            {"is_minimized", [](MainWindow& w) { return Json(w.isMinimized()); }},
            {"is_fullscreen", [](MainWindow& w) { return Json(w.isFullScreen()); }},
            {"is_focused", [](MainWindow& w) { return Json(w.isActiveWindow()); }},
            {"is_decorated",
             [](MainWindow& w) {
                 return Json(!w.windowFlags().testFlag(Qt::FramelessWindowHint));
             }},
            {"is_visible", [](MainWindow& w) { return Json(w.isVisible()); }},
            {"is_enabled", [](MainWindow& w) { return Json(w.isEnabled()); }},
            {"is_resizable",
             [](MainWindow& w) { return Json(w.minimumSize() != w.maximumSize()); }},
            {"is_maximizable", [](MainWindow&) { return Json(true); }},
            {"is_minimizable", [](MainWindow&) { return Json(true); }},
            {"is_closable", [](MainWindow&) { return Json(true); }},
            {"is_always_on_top",
             [](MainWindow& w) {
                 return Json(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
             }},
            {"title", [](MainWindow& w) { return Json(w.windowTitle().toStdString()); }},
            {"scale_factor", [](MainWindow& w) { return Json(w.devicePixelRatioF()); }},
            {"inner_size", [](MainWindow& w) { return size_of(w.size(), w.devicePixelRatioF()); }},
            {"outer_size",
             [](MainWindow& w) {
                 return size_of(w.frameGeometry().size(), w.devicePixelRatioF());
             }},
            {"inner_position",
             [](MainWindow& w) {
                 return position_of(w.geometry().topLeft(), w.devicePixelRatioF());
             }},
            {"outer_position",
             [](MainWindow& w) {
                 return position_of(w.frameGeometry().topLeft(), w.devicePixelRatioF());
             }},
            {"current_monitor", [](MainWindow& w) { return monitor_of(w.screen()); }},
            {"theme",
             [](MainWindow&) {
                 return Json(QGuiApplication::palette().window().color().lightness() < 128
                                 ? "dark"
                                 : "light");
             }},
        };
        for (const auto& [name, query] : queries) {
            add(name, [query](App& a, const CommandCall& c) { return query(target(a, c)); });
        }
        add("set_decorations", [](App& a, const CommandCall& c) {
            MainWindow& w = target(a, c);
            const bool visible = w.isVisible();
            w.setWindowFlag(Qt::FramelessWindowHint, !need<bool>(c, "value"));
            if (visible) w.show();  // changing the flags hides a window
            return Json(nullptr);
        });
        add("set_fullscreen", [](App& a, const CommandCall& c) {
            MainWindow& w = target(a, c);
            need<bool>(c, "value") ? w.showFullScreen() : w.showNormal();
            return Json(nullptr);
        });
        add("set_size", [](App& a, const CommandCall& c) {
            MainWindow& w = target(a, c);
            const Json value = need<Json>(c, "value");
            try {
                const Json& size = value.contains("Logical")    ? value["Logical"]
                                   : value.contains("Physical") ? value["Physical"]
                                                                : value;
                const qreal scale = value.contains("Physical") ? w.devicePixelRatioF() : 1.0;
                w.resize(static_cast<int>(size.at("width").get<double>() / scale),
                         static_cast<int>(size.at("height").get<double>() / scale));
            } catch (const std::exception& e) {
                throw CommandError{invalid_args_error(c.name, "value", e.what())};
            }
            return Json(nullptr);
        });
        add("primary_monitor",
            [](App&, const CommandCall&) { return monitor_of(QGuiApplication::primaryScreen()); });
        add("available_monitors", [](App&, const CommandCall&) {
            Json out = Json::array();
            for (const QScreen* s : QGuiApplication::screens()) out.push_back(monitor_of(s));
            return out;
        });
        add("get_all_windows", [](App& a, const CommandCall&) {
            return a.window("main") ? Json::array({"main"}) : Json::array();
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_window_service() {
    return std::make_unique<WindowService>();
}

}  // namespace tw::host
