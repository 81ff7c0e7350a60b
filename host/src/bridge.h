#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace tw::host {

class App;

// The object the page talks to over the web channel. Calls arrive on the main thread;
// replies and events may be produced on any thread and are posted back to it.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(App& app, QString window_label, QObject* parent);

    // Called by the page's injected script.
    Q_INVOKABLE void invoke(int id, const QString& name, const QString& args_json);
    // Called once by the page's injected script when the channel is up.
    Q_INVOKABLE void ready();

    void send_event(const QString& name, const QString& payload_json);
    void set_page_origin_source(std::function<QString()> source) { origin_ = std::move(source); }

signals:
    void reply(int id, bool ok, const QString& payload_json);
    void event(const QString& name, const QString& payload_json);

private:
    App& app_;
    QString window_label_;
    std::function<QString()> origin_;
};

}  // namespace tw::host
