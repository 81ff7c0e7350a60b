#include "main_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "asset_scheme.h"
#include "bridge.h"
#include "config/remote_origins.h"
#include "host/app.h"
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

}  // namespace

namespace {
QWebEngineProfile* g_profile = nullptr;
}

void release_application_profile() {
    delete g_profile;
    g_profile = nullptr;
}

QWebEngineProfile* application_profile(const config::AppContext& context) {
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
                                   new AssetSchemeHandler(context, p));
        p->scripts()->insert(bridge_script());
        return p;
    }();
    return g_profile;
}

MainWindow::MainWindow(App& app, const config::WindowConfig& config, QWebEngineProfile* profile)
    : label_(config.label), framed_by_config_(config.decorations) {
    setWindowTitle(QString::fromStdString(config.title));
    setObjectName(QString::fromStdString(config.label));
    setMinimumSize(config.min_width, config.min_height);
    resize(std::max(config.width, config.min_width), std::max(config.height, config.min_height));
    if (!config.decorations) setWindowFlag(Qt::FramelessWindowHint, true);
    setAcceptDrops(config.drag_drop_enabled);

    view_ = new QWebEngineView(this);
    auto* page = new QWebEnginePage(profile, view_);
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    const QString origin = QString::fromUtf8(config::kAppOrigin.data(), config::kAppOrigin.size());
    view_->setUrl(QUrl(origin + QStringLiteral("/") + QString::fromStdString(config.url)));
}

}  // namespace tw::host
