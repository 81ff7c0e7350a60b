/*
 * Lets a later launch pass its arguments and working directory to the copy already running,
 * through a local socket. acquire first tries to connect as a client, and becomes the server only
 * when nobody answers. The message is one line of JSON with `args` and `cwd`, answered by "ok".
 * The server side works through Qt signals, so the first copy needs a running event loop before
 * on_connection can read a message and call the callback.
 */
#include "single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace tw::host::platform {
namespace {

using Json = nlohmann::json;
constexpr qint64 kMaxMessage = 1 << 20;
constexpr int kWaitMs = 2000;

// The runtime folder is private to the user (0700); the socket lives inside it.
QString private_folder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath() + "/tamblewick-" + QString::number(getuid());
    QDir().mkpath(folder);
    // Set on each launch, so a folder that already existed is narrowed to its owner as well.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// SO_PEERCRED asks the kernel who is at the other end, so the peer cannot simply claim a user id.
// A failed query counts as another user.
bool same_user(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == getuid();
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString key, QObject* parent)
    : QObject(parent), path_(private_folder() + "/" + key + ".instance") {}

InstanceRole SingleInstanceGuard::acquire(const QStringList& args, const QString& cwd,
                                          SecondInstanceCallback callback) {
    QLocalSocket client;
    client.connectToServer(path_);
    // These blocking waits drive the socket without an event loop. Each lasts at most 2 s, so a
    // launch spends at most about 6 s here.
    if (client.waitForConnected(kWaitMs)) {
        Json message{{"args", Json::array()}, {"cwd", cwd.toStdString()}};
        for (const QString& a : args) message["args"].push_back(a.toStdString());
        client.write(QByteArray::fromStdString(message.dump() + "\n"));
        client.waitForBytesWritten(kWaitMs);
        client.waitForReadyRead(kWaitMs);  // the running copy's acknowledgement
        return InstanceRole::HandedOver;
    }
    // Nobody answers: a socket left by a copy that crashed is removed first.
    QLocalServer::removeServer(path_);
    callback_ = std::move(callback);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(path_);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::on_connection);
    return InstanceRole::Primary;
}

void SingleInstanceGuard::on_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket frees itself once disconnected, so each way of finishing with it must end in
        // abort or disconnectFromServer.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!same_user(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead may come with only part of the line; the handler then returns and runs
            // again on more data. More than 1 MiB without a line end drops the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage) socket->abort();
                return;
            }
            const Json message =
                Json::parse(socket->readLine(kMaxMessage).toStdString(), nullptr, false);
            // Answered before the content is checked or the callback runs, so the waiting launch
            // can end early. Text that is not JSON parses to a discarded value, which the
            // is_object test turns away.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (!message.is_object() || !message.contains("args") || !message["args"].is_array() ||
                !message.contains("cwd") || !message["cwd"].is_string()) {
                return;
            }
            std::vector<std::string> args;
            for (const Json& a : message["args"]) {
                if (a.is_string()) args.push_back(a.get<std::string>());
            }
            if (callback_) callback_(std::move(args), message["cwd"].get<std::string>());
        });
    }
}

}  // namespace tw::host::platform
