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
    // Called by each page's injected script when its channel is up, before its first call:
    // answers to calls of an earlier page (one that was reloaded or whose process ended)
    // are dropped from here on, as the new page numbers its calls from 1 again.
    Q_INVOKABLE void ready();
    // The page's process ended: its calls are answered no more.
    void page_ended();

    void send_event(const QString& name, const QString& payload_json);
    void set_page_origin_source(std::function<QString()> source) { origin_ = std::move(source); }

signals:
    void reply(int id, bool ok, const QString& payload_json);
    void event(const QString& name, const QString& payload_json);

private:
    App& app_;
    QString window_label_;
    // Counts the pages the bridge has served; an answer goes only to the page that asked.
    quint64 page_generation_ = 0;
    std::function<QString()> origin_;
};

}  // namespace tw::host
