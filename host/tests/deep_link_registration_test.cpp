// The desktop entry that registers the link scheme: its Exec line survives program paths
// with characters the entry format treats specially.
#include "deep_link_registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <string>

using tw::host::platform::url_scheme_desktop_entry;

namespace {

std::string exec_line(const std::string& entry) {
    const auto start = entry.find("Exec=");
    return entry.substr(start, entry.find('\n', start) - start);
}

}  // namespace

TEST(DeepLinkRegistration, ExecLineEscapesPercentQuotesAndBackslashes) {
    EXPECT_EQ(exec_line(url_scheme_desktop_entry("/opt/100% tw/tamblewick", "tamblewick")),
              "Exec=\"/opt/100%% tw/tamblewick\" %u");
    EXPECT_EQ(exec_line(url_scheme_desktop_entry("/o/a\"b`c$d\\e/tw", "tamblewick")),
              "Exec=\"/o/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/tw\" %u");
    EXPECT_NE(url_scheme_desktop_entry("/p/tw", "tamblewick")
                  .find("MimeType=x-scheme-handler/tamblewick;\n"),
              std::string::npos);
}

// GLib's launcher reads the entry as the desktop does: the program it finds must be ours,
// and the link must arrive as its one argument.
TEST(DeepLinkRegistration, GioLaunchesTheProgramAtAnAwkwardPathWithTheLink) {
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty()) GTEST_SKIP() << "gio is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/it's \"odd\" $HOME `x` \\ here";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/tw";
    const QString out = dir.path() + "/argv.txt";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written whole under another name and then renamed, so the file exists only
    // once it holds the whole argument.
    script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".part' && mv '" + out + ".part' '" +
                  out + "'\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(dir.path() + "/tw.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QByteArray::fromStdString(url_scheme_desktop_entry(program.toStdString(), "tw")));
    entry.close();

    QProcess launch;
    launch.start(gio, {"launch", entry.fileName(), "tw://item/abc"});
    ASSERT_TRUE(launch.waitForFinished(10000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    QFile result(out);
    // gio returns once the program is started; a busy machine may take a while to run it.
    for (int tries = 0; tries < 600 && !result.exists(); ++tries) QThread::msleep(50);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll().toStdString(), "tw://item/abc");
}
