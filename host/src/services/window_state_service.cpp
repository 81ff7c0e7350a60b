// Window-state persistence: size, position, maximised, decorations and full-screen
// state of each window are saved at exit and restored at start. Visibility is never
// restored: the set-up step decides when the window shows.

#include <QFile>
#include <filesystem>

#include "host/file_io.h"
#include "host/services.h"
#include "main_window.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;

class WindowStateService : public HostService {
public:
    explicit WindowStateService(fs::path file) : file_(std::move(file)) {}
    std::string_view name() const override { return "window-state"; }
    // The page may not drive this service: it works on its own.
    bool handle(App&, std::string_view, const CommandCall&, const Reply&) override { return false; }
    std::vector<std::string> commands() const override { return {}; }

    void on_ready(App& app) override {
        QFile file(QString::fromStdString(file_.string()));
        if (!file.open(QIODevice::ReadOnly)) return;
        const Json saved = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!saved.is_object()) return;
        for (const auto& [label, state] : saved.items()) {
            MainWindow* w = app.window(label);
            if (!w || !state.is_object()) continue;
            try {
                restore(*w, state);
            } catch (const std::exception&) {
                // A damaged entry leaves the configured values in place.
            }
        }
    }

    void on_exit(App& app) override {
        Json all = Json::object();
        if (MainWindow* w = app.window("main")) all["main"] = capture(*w);
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        // A failed save keeps the previous state for the next start.
        (void)write_file(file_, all.dump(), {});
    }

private:
    static void restore(MainWindow& w, const Json& s) {
        // Only a window that starts frameless by choice takes its saved frame state: a
        // frameless state saved by an older build would leave a framed window immovable.
        if (!w.framed_by_config()) {
            const bool decorated = s.value("decorated", true);
            w.setWindowFlag(Qt::FramelessWindowHint, !decorated);
        }
        w.resize(s.at("width").get<int>(), s.at("height").get<int>());
        w.move(s.at("x").get<int>(), s.at("y").get<int>());
        Qt::WindowStates states = Qt::WindowNoState;
        if (s.value("maximized", false)) states |= Qt::WindowMaximized;
        if (s.value("fullscreen", false)) states |= Qt::WindowFullScreen;
        w.setWindowState(states);
    }

    static Json capture(const MainWindow& w) {
        const QRect normal = w.normalGeometry().isValid() ? w.normalGeometry() : w.geometry();
        return {{"width", normal.width()},
                {"height", normal.height()},
                {"x", normal.x()},
                {"y", normal.y()},
                {"maximized", w.isMaximized()},
                {"fullscreen", w.isFullScreen()},
                {"decorated", !w.windowFlags().testFlag(Qt::FramelessWindowHint)}};
    }

    fs::path file_;
};

}  // namespace

std::unique_ptr<HostService> make_window_state_service(std::filesystem::path state_file) {
    return std::make_unique<WindowStateService>(std::move(state_file));
}

}  // namespace tw::host
