// The window's main frame stays on the program's own origin: a web link goes to the system's
// browser, anything else nowhere, and frames inside the page answer to its policy instead. A
// window of its own the page asks for is never made: a web link goes to the browser the same way.

#include "navigation_policy.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "test_app.h"

using namespace tw::host;

namespace {

// Stands in for the system's browser and mail program: what they are handed is recorded.
class SystemBrowser : public QObject {
    Q_OBJECT
public:
    SystemBrowser() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~SystemBrowser() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<std::string> shown;
public slots:
    void open(const QUrl& url) { shown.push_back(url.toString().toStdString()); }
};

}  // namespace

TEST(NavigationPolicy, TheMainFrameStaysOnTheProgramsOrigin) {
    test_support::service_app();
    SystemBrowser browser;
    struct Row {
        const char* url;
        bool main_frame;
        Navigation verdict;
    };
    const Row rows[] = {
        {"twapp://localhost/index.html", true, Navigation::stay},
        {"twapp://localhost/#/file-manager", true, Navigation::stay},
        {"blob:twapp://localhost/6f1c0a7e-8d2b-4f5e-9a3c-1b2d3e4f5a6b", true, Navigation::stay},
        {"https://example.org/manual", true, Navigation::open_outside},
        {"http://localhost:1420/", true, Navigation::open_outside},
        {"http://127.0.0.1:8080/", true, Navigation::open_outside},
        {"mailto:help@example.org", true, Navigation::open_outside},
        // Another host under the program's scheme, or one smuggled in user information.
        {"twapp://other/index.html", true, Navigation::refuse},
        {"twapp://localhost@other/index.html", true, Navigation::refuse},
        {"https://user@example.org/", true, Navigation::refuse},
        {"blob:https://example.org/6f1c0a7e", true, Navigation::refuse},
        {"file:///etc/passwd", true, Navigation::refuse},
        {"data:text/html,<h1>hi</h1>", true, Navigation::refuse},
        {"javascript:alert(1)", true, Navigation::refuse},
        {"about:blank", true, Navigation::refuse},
        {"ftp://example.org/", true, Navigation::refuse},
        // A frame inside the page: its content security policy decides.
        {"https://example.org/embed", false, Navigation::stay},
    };
    for (const Row& row : rows) {
        const QUrl url(QString::fromUtf8(row.url));
        EXPECT_EQ(judge_navigation(url, row.main_frame), row.verdict) << row.url;
        browser.shown.clear();
        const bool stays = follow_navigation(url, row.main_frame);
        EXPECT_EQ(stays, row.verdict == Navigation::stay) << row.url;
        // A web link is shown by the system's browser, once; nothing else is handed out.
        EXPECT_EQ(browser.shown.size(), row.verdict == Navigation::open_outside ? 1u : 0u)
            << row.url;
    }
}

// A link with a target, `window.open` or a middle click: only a web page or mail address leaves
// the program, through the system's browser; the program's own pages and everything else do not
// get a window, and nothing is handed out for them.
TEST(NavigationPolicy, AWindowOfItsOwnIsNeverMadeAndOnlyWebLinksGoToTheBrowser) {
    test_support::service_app();
    SystemBrowser browser;
    struct Row {
        const char* url;
        Navigation verdict;
    };
    const Row rows[] = {
        {"https://example.org/manual", Navigation::open_outside},
        {"http://127.0.0.1:8080/licence", Navigation::open_outside},
        {"mailto:help@example.org?subject=Tamblewick", Navigation::open_outside},
        // The program's own pages get no second window either.
        {"twapp://localhost/index.html", Navigation::refuse},
        {"twapp://localhost/#/file-manager", Navigation::refuse},
        {"blob:twapp://localhost/6f1c0a7e-8d2b-4f5e-9a3c-1b2d3e4f5a6b", Navigation::refuse},
        // `window.open()` with no address, to be filled in by the page afterwards.
        {"", Navigation::refuse},
        {"about:blank", Navigation::refuse},
        {"twapp://other/index.html", Navigation::refuse},
        {"https://user@example.org/", Navigation::refuse},
        {"file:///etc/passwd", Navigation::refuse},
        {"data:text/html,<h1>hi</h1>", Navigation::refuse},
        {"javascript:alert(1)", Navigation::refuse},
        {"ftp://example.org/", Navigation::refuse},
    };
    for (const Row& row : rows) {
        const QUrl url(QString::fromUtf8(row.url));
        EXPECT_EQ(judge_new_window(url), row.verdict) << row.url;
        browser.shown.clear();
        follow_new_window(url);
        if (row.verdict == Navigation::open_outside)
            EXPECT_EQ(browser.shown, std::vector<std::string>{url.toString().toStdString()})
                << row.url;
        else
            EXPECT_TRUE(browser.shown.empty()) << row.url << " handed " << browser.shown.front();
    }
}

#include "navigation_policy_test.moc"
