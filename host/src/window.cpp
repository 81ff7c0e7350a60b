#include "host/window.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

#include "host/app.h"
#include "main_window.h"

namespace tw::host {

bool window_exists(App& app, std::string_view label) {
    return app.window(label) != nullptr;
}

void show_and_focus(App& app, std::string_view label) {
    if (MainWindow* w = app.window(label)) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void toggle_visibility(App& app, std::string_view label) {
    if (MainWindow* w = app.window(label)) w->setVisible(!w->isVisible());
}

std::expected<void, std::string> grant_microphone_permission(App& app, std::string_view label,
                                                             std::vector<std::string> origins) {
    MainWindow* w = app.window(label);
    if (!w || !w->view() || !w->view()->page())
        return std::unexpected(std::string("the web view does not exist"));
    QWebEnginePage* page = w->view()->page();
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [page, origins](const QUrl& origin, QWebEnginePage::Feature feature) {
            const std::string asked = (origin.scheme() + "://" + origin.authority()).toStdString();
            const bool own = std::find(origins.begin(), origins.end(), asked) != origins.end();
            const bool granted = own && feature == QWebEnginePage::MediaAudioCapture;
            page->setFeaturePermission(origin, feature,
                                       granted ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
        });
    return {};
}

}  // namespace tw::host
