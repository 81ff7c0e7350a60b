#pragma once
// One running copy per user: the first launch listens on a local socket in the
// user's private runtime folder; a later launch hands over its arguments and working
// directory and ends. The listener only accepts peers of the same user.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace tw::host::platform {

using SecondInstanceCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;

enum class InstanceRole { Primary, HandedOver };

class SingleInstanceGuard : public QObject {
public:
    // `key` names the program (its identifier).
    explicit SingleInstanceGuard(QString key, QObject* parent = nullptr);

    // Hands {args, cwd} to a running copy (HandedOver), or becomes the running copy
    // and calls `callback` for every later launch (Primary).
    InstanceRole acquire(const QStringList& args, const QString& cwd,
                         SecondInstanceCallback callback);

    QString socket_path() const { return path_; }

private:
    void on_connection();

    QString path_;
    QLocalServer* server_ = nullptr;
    SecondInstanceCallback callback_;
};

}  // namespace tw::host::platform
