// The main frame's navigations: the program's origin, the system's browser, or nowhere.

#include "navigation_policy.h"

#include <QDesktopServices>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "host/logging.h"

namespace tw::host {

// Only decides, without opening or logging anything, so both follow functions can act on the same
// answer. Whatever matches none of the tests is refused, such as a file or javascript address in
// the main frame.
Navigation judge_navigation(const QUrl& url, bool main_frame) {
    if (!main_frame) return Navigation::stay;  // frames answer to the page's policy
    const QString scheme = url.scheme();
    const QString own_scheme =
        QString::fromUtf8(config::kAppScheme.data(), qsizetype(config::kAppScheme.size()));
    const QString own_origin =
        QString::fromUtf8(config::kAppOrigin.data(), qsizetype(config::kAppOrigin.size()));
    if (scheme == own_scheme &&
        scheme + QStringLiteral("://") + url.authority(QUrl::FullyEncoded) == own_origin)
        return Navigation::stay;
    // The page's own objects (a file it made, handed over as a download) are of its origin.
    if (scheme == QStringLiteral("blob") && url.path().startsWith(own_origin + QStringLiteral("/")))
        return Navigation::stay;
    if ((scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) &&
        !url.host().isEmpty() && url.userInfo().isEmpty())
        return Navigation::open_outside;
    // Has a test of its own because a mail address has no host and would fail the one above.
    if (scheme == QStringLiteral("mailto")) return Navigation::open_outside;
    return Navigation::refuse;
}

namespace {

// The one way out of the program for an address the page wants shown.
void show_outside(const QUrl& url, std::string_view how) {
    log(LogLevel::Info, "host", "The page " + std::string(how) + "; the system's browser shows it");
    QDesktopServices::openUrl(url);
}

// The page chooses this text, so at most 32 characters of it reach the log, and the rest of the
// address is left out.
std::string scheme_of(const QUrl& url) {
    return url.scheme().left(32).toStdString();
}

}  // namespace

// The result tells the web engine whether to load the address in the page. For a link that leaves,
// the browser has already been asked to show it when false comes back, so the page stays where it
// is.
bool follow_navigation(const QUrl& url, bool main_frame) {
    switch (judge_navigation(url, main_frame)) {
        case Navigation::stay:
            return true;
        case Navigation::open_outside:
            show_outside(url, "followed a link away from Tamblewick");
            return false;
        case Navigation::refuse:
            log(LogLevel::Warn, "host",
                "The page tried to leave Tamblewick for a " + scheme_of(url) +
                    " address; it stayed");
            return false;
    }
    return false;
}

// The program's own addresses are refused here too, since stay would mean a second window. Judged
// as a main frame: with false every address would come back as stay, and no link would reach the
// browser.
Navigation judge_new_window(const QUrl& url) {
    return judge_navigation(url, true) == Navigation::open_outside ? Navigation::open_outside
                                                                   : Navigation::refuse;
}

// Returns nothing, as no window is made in either case. A request without any address has an empty
// scheme, is refused, and is logged as "blank".
void follow_new_window(const QUrl& url) {
    if (judge_new_window(url) == Navigation::open_outside) {
        show_outside(url, "opened a link in a window of its own");
        return;
    }
    log(LogLevel::Warn, "host",
        "The page asked for a window of its own for a " +
            (url.isEmpty() ? std::string("blank") : scheme_of(url)) +
            " address; Tamblewick opens no second window");
}

}  // namespace tw::host
