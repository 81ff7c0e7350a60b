#include "deep_link_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "host/file_io.h"

namespace tw::host::platform {

std::string url_scheme_desktop_entry(const std::string& program, const std::string& scheme) {
    // Quoted for the desktop-entry Exec field: first the quoting rule (a backslash before
    // '"', '`', '$' and '\\'), then the string rule (every backslash doubled), and "%"
    // written "%%" since it starts a field code.
    QString quoted;
    for (const QChar c : QString::fromStdString(program)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted.replace('\\', "\\\\").replace('%', "%%");
    return QStringLiteral(
               "[Desktop Entry]\nType=Application\nName=Tamblewick\nNoDisplay=true\n"
               "Exec=\"%1\" %u\nMimeType=x-scheme-handler/%2;\n")
        .arg(quoted, QString::fromStdString(scheme))
        .toStdString();
}

std::expected<void, std::string> register_url_scheme(const std::string& scheme) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::unexpected(std::string("no applications folder"));
    const QString name =
        QStringLiteral("tamblewick-handler-") + QString::fromStdString(scheme) + ".desktop";
    const QByteArray entry = QByteArray::fromStdString(
        url_scheme_desktop_entry(QCoreApplication::applicationFilePath().toStdString(), scheme));

    QFile current(folder + "/" + name);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == entry) return {};  // in place
    current.close();
    // Replaced whole: a reader never sees half an entry.
    if (auto written = write_file((folder + "/" + name).toStdString(), entry.toStdString(), {});
        !written)
        return std::unexpected(written.error().text);
    const QString xdg_mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdg_mime.isEmpty()) {
        QProcess::startDetached(xdg_mime, {QStringLiteral("default"), name,
                                           "x-scheme-handler/" + QString::fromStdString(scheme)});
    }
    return {};
}

}  // namespace tw::host::platform
