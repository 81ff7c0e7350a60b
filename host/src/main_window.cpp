#include "main_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "asset_scheme.h"
#include "bridge.h"
#include "config/remote_origins.h"
#include "held_page.h"
#include "host/app.h"
#include "navigation_policy.h"
#include "platform_name.h"

static void init_host_resources() {
    Q_INIT_RESOURCE(host);
}

namespace tw::host {
namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Test switch: TAMBLEWICK_SHARING_ORIGIN may point the page at the sharing service's
// development origin, the one other origin the page policy and the URL scope already
// allow. Any other value is ignored, so the switch cannot send the page anywhere new.
QString sharing_origin_script() {
    const QByteArray wanted = qgetenv("TAMBLEWICK_SHARING_ORIGIN");
    const std::string_view dev = config::origins::kSharingDev;
    if (wanted.isEmpty() || dev.empty() || wanted.toStdString() != dev) return {};
    return QStringLiteral("window.__TAMBLEWICK_SHARING_ORIGIN__ = '%1';\n")
        .arg(QString::fromUtf8(wanted));
}

QWebEngineScript bridge_script() {
    QWebEngineScript script;
    script.setName(QStringLiteral("tamblewick-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(
        QStringLiteral("window.__TAMBLEWICK_PLATFORM__ = '%1';\n").arg(platform_name()) +
        sharing_origin_script() + read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
        QStringLiteral("\n") + read_resource(QStringLiteral(":/tamblewick/bridge.js")) +
        QStringLiteral("\n") + read_resource(QStringLiteral(":/tamblewick/webmidi.js")));
    return script;
}

// The window's page: its main frame never leaves the program's origin, and it gets no window
// of its own; a web link it opens in one is shown by the system's browser (navigation_policy.h).
class ProgramPage : public QWebEnginePage {
public:
    ProgramPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        QObject::connect(
            this, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) { follow_new_window(request.requestedUrl()); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
        return follow_navigation(url, main_frame);
    }
    // No second view, whatever the request: newWindowRequested answers every one of them.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

namespace {
QWebEngineProfile* g_profile = nullptr;
}

void release_application_profile() {
    delete g_profile;
    g_profile = nullptr;
}

QWebEngineProfile* application_profile(const config::AppContext& context,
                                       std::shared_ptr<ByteAnswers> answers) {
    if (g_profile) return g_profile;
    g_profile = [&] {
        init_host_resources();
        auto* p = new QWebEngineProfile(QStringLiteral("tamblewick"), QCoreApplication::instance());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // The UI's browser storage and databases live on between runs.
        p->setPersistentStoragePath(data + QStringLiteral("/webview"));
        p->setCachePath(cache + QStringLiteral("/webview"));
        p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        p->installUrlSchemeHandler(QByteArray(config::kAppScheme.data(), config::kAppScheme.size()),
                                   new AssetSchemeHandler(context, std::move(answers), p));
        return p;
    }();
    return g_profile;
}

namespace {

std::string termination_status(int status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus:
            return "normal";
        case QWebEnginePage::CrashedTerminationStatus:
            return "crashed";
        case QWebEnginePage::KilledTerminationStatus:
            return "killed";
        default:
            return "abnormal";
    }
}

}  // namespace

MainWindow::MainWindow(App& app, const config::WindowConfig& config, QWebEngineProfile* profile)
    : app_(app), label_(config.label), framed_by_config_(config.decorations) {
    setWindowTitle(QString::fromStdString(config.title));
    setObjectName(QString::fromStdString(config.label));
    setMinimumSize(config.min_width, config.min_height);
    resize(std::max(config.width, config.min_width), std::max(config.height, config.min_height));
    if (!config.decorations) setWindowFlag(Qt::FramelessWindowHint, true);
    setAcceptDrops(config.drag_drop_enabled);

    view_ = new QWebEngineView(this);
    auto* page = new ProgramPage(profile, view_);
    // The page's own scripts, not the profile's: the web engine gives a page's process the
    // profile's scripts only once, so a page whose process ended came back without its bridge.
    page->scripts().insert(bridge_script());
    view_->setPage(page);
    view_->setAcceptDrops(true);  // drops reach the page as web drag-and-drop events

    bridge_ = new Bridge(app, QString::fromStdString(config.label), this);
    bridge_->set_page_origin_source([page] {
        const QUrl url = page->url();
        return url.scheme() + QStringLiteral("://") + url.authority();
    });
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page->setWebChannel(channel_, QWebEngineScript::MainWorld);

    // What the window shows when its page ended too often to be loaded again by itself.
    held_ = new HeldPageScreen(this);
    held_->on_load_again([this] {
        recent_ends_ms_.clear();
        load_page_again();
    });

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(view_);
    stack_->addWidget(held_);
    // A page whose process ended (a crash, the system ending it for memory) would leave the
    // window blank: it is loaded again, and the new page is told what happened.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                         page_process_ended(int(status), code);
                     });

    const QString origin = QString::fromUtf8(config::kAppOrigin.data(), config::kAppOrigin.size());
    view_->setUrl(QUrl(origin + QStringLiteral("/") + QString::fromStdString(config.url)));
}

void MainWindow::page_process_ended(int status, int exit_code) {
    bridge_->page_ended();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    recent_ends_ms_.push_back(now);
    while (!recent_ends_ms_.empty() && now - recent_ends_ms_.front() > kEndsWindowMs)
        recent_ends_ms_.pop_front();
    const bool reload = int(recent_ends_ms_.size()) < kEndsBeforeHolding;
    app_.page_ended(PageEnd{label_, termination_status(status), exit_code, now, reload});
    if (reload) {
        load_page_again();
        return;
    }
    held_->set_message(
        QStringLiteral(
            "Tamblewick's page stopped %1 times within a minute, so it was not loaded again on its "
            "own. Tamblewick itself is still running. Load the page again, or close Tamblewick and "
            "start it again if it keeps stopping.")
            .arg(recent_ends_ms_.size()));
    stack_->setCurrentWidget(held_);
}

void MainWindow::load_page_again() {
    // Put in again for the page's new process: without its bridge the page would take itself
    // for one in a browser.
    QWebEngineScriptCollection* scripts = &view_->page()->scripts();
    for (const QWebEngineScript& script : scripts->find(QStringLiteral("tamblewick-bridge")))
        scripts->remove(script);
    scripts->insert(bridge_script());
    stack_->setCurrentWidget(view_);
    view_->reload();
}

}  // namespace tw::host
