/*
 * Lets the rest of the host act on a window by its label, without handling MainWindow itself. The
 * visibility helpers do nothing when the label is unknown, while the two permission functions
 * return an error if the window, its view or its page is missing. Both permission functions tie
 * their handlers to the page and compare origins through is_own_origin.
 */
#include "host/window.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "host/app.h"
#include "main_window.h"

namespace tw::host {
namespace {

// Compares whole strings, so a listed origin must carry the same port as the URL and no trailing
// slash. The path plays no part.
bool is_own_origin(const QUrl& url, const std::vector<std::string>& origins) {
    const std::string asked = (url.scheme() + "://" + url.authority()).toStdString();
    return std::find(origins.begin(), origins.end(), asked) != origins.end();
}

}  // namespace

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
    // Qt counts a minimised window as visible, so toggling one hides it.
    if (MainWindow* w = app.window(label)) w->setVisible(!w->isVisible());
}

std::expected<void, std::string> grant_microphone_permission(App& app, std::string_view label,
                                                             std::vector<std::string> origins) {
    MainWindow* w = app.window(label);
    if (!w || !w->view() || !w->view()->page())
        return std::unexpected(std::string("the web view does not exist"));
    QWebEnginePage* page = w->view()->page();
    // With the page as context the connection ends when the page is destroyed, so the captured
    // pointer cannot outlive it.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, origins](const QUrl& origin, QWebEnginePage::Feature feature) {
                         // Both conditions must hold: a camera request from a listed origin is
                         // denied, and so is a microphone request from elsewhere.
                         const bool granted = is_own_origin(origin, origins) &&
                                              feature == QWebEnginePage::MediaAudioCapture;
                         page->setFeaturePermission(origin, feature,
                                                    granted
                                                        ? QWebEnginePage::PermissionGrantedByUser
                                                        : QWebEnginePage::PermissionDeniedByUser);
                     });
    return {};
}

std::expected<void, std::string> allow_clipboard_write(App& app, std::string_view label,
                                                       std::vector<std::string> origins) {
    MainWindow* w = app.window(label);
    if (!w || !w->view() || !w->view()->page())
        return std::unexpected(std::string("the web view does not exist"));
    QWebEnginePage* page = w->view()->page();
    // The setting belongs to the page, not to an origin, so it is worked out again whenever the
    // URL changes; otherwise a foreign page would inherit the access.
    const auto follow = [page, origins](const QUrl& url) {
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                                       is_own_origin(url, origins));
        // Reading the clipboard stays off even for listed origins.
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    };
    // urlChanged reports later changes only, so the present URL is applied by hand.
    follow(page->url());
    QObject::connect(page, &QWebEnginePage::urlChanged, page, follow);
    return {};
}

}  // namespace tw::host
