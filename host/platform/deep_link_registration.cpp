#include "deep_link_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace tw::host::platform {

std::expected<void, std::string> register_url_scheme(const std::string& scheme) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::unexpected(std::string("no applications folder"));
    const QString name =
        QStringLiteral("tamblewick-handler-") + QString::fromStdString(scheme) + ".desktop";
    const QString program = QCoreApplication::applicationFilePath();
    // Quoted for the desktop-entry Exec field: the link arrives as %u.
    QString quoted = program;
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('`', "\\`").replace('$', "\\$");
    const QByteArray entry =
        QStringLiteral(
            "[Desktop Entry]\nType=Application\nName=Tamblewick\nNoDisplay=true\n"
            "Exec=\"%1\" %u\nMimeType=x-scheme-handler/%2;\n")
            .arg(quoted, QString::fromStdString(scheme))
            .toUtf8();

    QFile file(folder + "/" + name);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == entry) return {};  // already in place
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(entry) != entry.size()) {
        return std::unexpected(file.errorString().toStdString());
    }
    file.close();
    const QString xdg_mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdg_mime.isEmpty()) {
        QProcess::startDetached(xdg_mime, {QStringLiteral("default"), name,
                                           "x-scheme-handler/" + QString::fromStdString(scheme)});
    }
    return {};
}

}  // namespace tw::host::platform
