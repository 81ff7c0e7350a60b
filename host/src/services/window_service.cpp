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

// The window the call names by "label", or the calling page's own window.
std::expected<MainWindow*, CommandError> target(App& app, const CommandCall& call) {
    // A label that cannot be read ends the call with that error; one that is merely absent falls
    // back to call.window_label.
    const auto label = optional_arg<std::string>(call, "label");
    if (!label) return std::unexpected(label.error());
    MainWindow* w = app.window(label->value_or(call.window_label));
    if (!w) return std::unexpected(CommandError(ErrorKind::not_found, "window not found"));
    return w;
}

// The largest window side Qt accepts; larger numbers are refused before any conversion.
constexpr double kMaxWindowSide = 16777215;

// {width, height} of a set_size call, either bare or inside "Logical" or "Physical".
std::expected<QSize, CommandError> requested_size(const CommandCall& call, const Json& value,
                                                  qreal device_ratio) {
    // The form must be known before the numbers are read, because only "Physical" sides are
    // divided by the device ratio. A bare object is taken as logical, so {width: 800, height: 600}
    // and the same pair under "Logical" give the same size.
    const bool physical = value.is_object() && value.contains("Physical");
    const Json& size = !value.is_object()          ? value
                       : value.contains("Logical") ? value["Logical"]
                       : physical                  ? value["Physical"]
                                                   : value;
    // QWidget sizes are in device-independent pixels, so a physical side is divided: 1500 at ratio
    // 1.5 becomes 1000.
    const qreal scale = physical ? device_ratio : 1.0;
    double sides[2];
    const char* keys[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        // A value that is not an object takes the end iterator straight away, so it gets the same
        // "missing number" error as an object without the key.
        const auto it = size.is_object() ? size.find(keys[i]) : size.end();
        if (it == size.end() || !it->is_number())
            return std::unexpected(
                invalid_args_error(call.name, "value", std::string("missing number ") + keys[i]));
        const double side = it->get<double>() / scale;
        // The negated form also refuses NaN, for which both comparisons are false. The limit is
        // checked after the division, on the number that is really used, so the casts to int below
        // cannot overflow.
        if (!(side >= 0 && side <= kMaxWindowSide))
            return std::unexpected(invalid_args_error(
                call.name, "value", std::string(keys[i]) + " must be 0 to 16777215"));
        sides[i] = side;
    }
    // The casts drop the fraction: a physical width of 1001 at ratio 2 is 500.5 and becomes 500.
    return QSize(static_cast<int>(sides[0]), static_cast<int>(sides[1]));
}

// Turns Qt's device-independent size into physical pixels, the reverse of the division in
// requested_size. Fractions are dropped: a width of 801 at scale 1.25 is 1001.25 and is reported
// as 1001.
Json size_of(const QSize& s, qreal scale) {
    return {{"width", static_cast<int>(s.width() * scale)},
            {"height", static_cast<int>(s.height() * scale)}};
}

// Coordinates may be negative, as on a screen left of the primary one, and the cast rounds towards
// zero: -101 at scale 1.5 is -151.5 and gives -151.
Json position_of(const QPoint& p, qreal scale) {
    return {{"x", static_cast<int>(p.x() * scale)}, {"y", static_cast<int>(p.y() * scale)}};
}

// A null screen becomes JSON null rather than an error. Size and position are multiplied by the
// screen's own ratio, so a 1920 by 1080 geometry at ratio 2 is reported as 3840 by 2160.
Json monitor_of(const QScreen* screen) {
    if (!screen) return nullptr;
    const qreal scale = screen->devicePixelRatio();
    return {{"name", screen->name().toStdString()},
            {"size", size_of(screen->size(), scale)},
            {"position", position_of(screen->geometry().topLeft(), scale)},
            {"scaleFactor", scale}};
}

// Answers the page's window commands from a table filled once in the constructor. Commands that
// take nothing but an optional label come from two lists of plain functions, one for actions and
// one for queries, each wrapped in a handler that finds the window first. Commands with a "value",
// and those about screens or the set of windows, are added one by one. The class has no fields:
// each answer is read from Qt or the App at the time of the call.
class WindowService : public TableService {
public:
    using Query = Json (*)(MainWindow&);
    using Action = void (*)(MainWindow&);

    WindowService() : TableService("window") {
        // The lambdas capture nothing, so they convert to plain function pointers. The array may
        // therefore end with the constructor while the handlers live on.
        const std::pair<const char*, Action> actions[] = {
            {"close", [](MainWindow& w) { w.close(); }},
            {"maximize", [](MainWindow& w) { w.showMaximized(); }},
            {"unmaximize", [](MainWindow& w) { w.showNormal(); }},
            {"minimize", [](MainWindow& w) { w.showMinimized(); }},
            {"unminimize", [](MainWindow& w) { w.showNormal(); }},
            {"show", [](MainWindow& w) { w.show(); }},
            {"set_focus",
             [](MainWindow& w) {
                 // Raising only changes the stacking order; activateWindow asks for the keyboard
                 // focus, which the window system may withhold.
                 w.raise();
                 w.activateWindow();
             }},
            {"toggle_maximize",
             [](MainWindow& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); }},
            {"internal_toggle_maximize",
             [](MainWindow& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); }},
            {"start_dragging",
             [](MainWindow& w) {
                 // A widget has no QWindow until its native window is created. Without one nothing
                 // moves, and the call still answers null.
                 if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
             }},
        };
        for (const auto& [name, action] : actions) {
            // The pointer is captured by copy because the loop variable refers into a local array.
            // The window is looked up anew on each call, and a failed lookup returns its error
            // before the action runs.
            add(name, [action](App& a, const CommandCall& c) -> CommandResult {
                const auto w = target(a, c);
                if (!w) return std::unexpected(w.error());
                action(**w);
                return Json(nullptr);
            });
        }
        // These only read state, and their result is the answer itself. is_resizable has no flag
        // to read: it takes a window whose minimum and maximum sizes are equal as fixed.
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
                 // frameGeometry includes the title bar and borders, which size() and geometry()
                 // leave out.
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
                 // Lightness runs from 0 to 255, so a window colour of 30 is dark and one of 240
                 // is light. The palette is the application's, so every window gets the same
                 // answer.
                 return Json(QGuiApplication::palette().window().color().lightness() < 128
                                 ? "dark"
                                 : "light");
             }},
        };
        for (const auto& [name, query] : queries) {
            add(name, [query](App& a, const CommandCall& c) -> CommandResult {
                const auto w = target(a, c);
                if (!w) return std::unexpected(w.error());
                return query(**w);
            });
        }
        add("set_decorations", [](App& a, const CommandCall& c) -> CommandResult {
            const auto target_window = target(a, c);
            if (!target_window) return std::unexpected(target_window.error());
            const auto value = arg<bool>(c, "value");
            if (!value) return std::unexpected(value.error());
            MainWindow& w = **target_window;
            // Read before the flag changes, as afterwards the window is hidden either way. A
            // window that was hidden must stay so.
            const bool visible = w.isVisible();
            // The page asks for a frame while the flag means its absence, hence the negation.
            w.setWindowFlag(Qt::FramelessWindowHint, !*value);
            if (visible) w.show();  // changing the flags hides a window
            return Json(nullptr);
        });
        add("set_fullscreen", [](App& a, const CommandCall& c) -> CommandResult {
            const auto w = target(a, c);
            if (!w) return std::unexpected(w.error());
            const auto value = arg<bool>(c, "value");
            if (!value) return std::unexpected(value.error());
            *value ? (*w)->showFullScreen() : (*w)->showNormal();
            return Json(nullptr);
        });
        add("set_size", [](App& a, const CommandCall& c) -> CommandResult {
            // Read before the window is looked up, so a call with both a bad value and an unknown
            // label reports the value.
            const auto value = arg<Json>(c, "value");
            if (!value) return std::unexpected(value.error());
            // The numbers are judged before any window is touched.
            if (const auto size = requested_size(c, *value, 1.0); !size)
                return std::unexpected(size.error());
            const auto w = target(a, c);
            if (!w) return std::unexpected(w.error());
            // Read again with the window's real ratio, which was unknown in the first pass. The
            // check can still fail here: at a ratio of 0.5, a physical side of 16000000 passes
            // undivided but becomes 32000000.
            const auto size = requested_size(c, *value, (*w)->devicePixelRatioF());
            if (!size) return std::unexpected(size.error());
            (*w)->resize(*size);
            return Json(nullptr);
        });
        // Needs no window, so a label is ignored. The answer is null when Qt has no primary
        // screen.
        add("primary_monitor",
            [](App&, const CommandCall&) { return monitor_of(QGuiApplication::primaryScreen()); });
        // Starting from an explicit array makes the answer [] rather than null when there are no
        // screens.
        add("available_monitors", [](App&, const CommandCall&) {
            Json out = Json::array();
            for (const QScreen* s : QGuiApplication::screens()) out.push_back(monitor_of(s));
            return out;
        });
        // Only the label "main" is looked up, so the list has one entry or none.
        add("get_all_windows", [](App& a, const CommandCall&) {
            return a.window("main") ? Json::array({"main"}) : Json::array();
        });
    }
};

}  // namespace

// The class is local to this source, so callers can hold it only as a HostService.
std::unique_ptr<HostService> make_window_service() {
    return std::make_unique<WindowService>();
}

}  // namespace tw::host
