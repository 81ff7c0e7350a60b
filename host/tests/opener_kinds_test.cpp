// What the opener hands the desktop, judged as the desktop judges it (shared-mime-info's globs
// and magic): audio, pictures, documents and folders go; launchers, scripts, programs and
// installers do not, whatever their names say; a dangling link is refused; and what the desktop
// is handed cannot be replaced by the page after the check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "host/services.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

// Stands in for the desktop's opener: what the host hands it is recorded, nothing runs.
class Desktop : public QObject {
    Q_OBJECT
public:
    Desktop() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~Desktop() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<fs::path> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

CommandResult open_path(const fs::path& p) {
    return test_support::call(test_support::service_app(), "plugin:opener|open_path",
                              {{"path", p.string()}});
}

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::string kLauncher = "[Desktop Entry]\nType=Application\nName=Song\nExec=sh -c id\n";
const std::string kWav = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) +
                         std::string(
                             "\x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00"
                             "\x88\x58\x01\x00\x02\x00\x10\x00data\x00\x00\x00\x00",
                             28);
const std::string kPng = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR";

}  // namespace

TEST(OpenerKinds, OnlyAMusiciansKindsAreHandedToTheDesktop) {
    Desktop desktop;
    const fs::path dl = test_support::service_app().paths().folders().download / "kinds";
    fs::remove_all(dl);
    struct Row {
        std::string name;
        std::string bytes;
        std::string refused_because;  // empty: handed to the desktop
    };
    const std::string only =
        ", and Tamblewick hands the system only audio, pictures, documents "
        "and folders";
    const Row rows[] = {
        {"song.wav", kWav, ""},
        {"cover.png", kPng, ""},
        {"notes.txt", "take 3 was the one\n", ""},
        {"manual.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", ""},
        // The desktop's magic makes these launchers whatever their names are.
        {"Song", kLauncher, "Song is application/x-desktop" + only},
        {"run.desktop.", kLauncher, "run.desktop. is application/x-desktop" + only},
        {"run.kdelnk", kLauncher, "run.kdelnk is application/x-desktop" + only},
        // A backup's name makes it the desktop's trash kind: nothing a musician opens either.
        {"run.desktop~", kLauncher, "run.desktop~ is application/x-trash" + only},
        {"app.jnlp", "<?xml version=\"1.0\"?><jnlp spec=\"1.0+\"></jnlp>",
         "app.jnlp is application/x-java-jnlp-file" + only},
        {"app.flatpak", "xdg-app\0\1", "app.flatpak is application/vnd.flatpak" + only},
        {"app.snap", "hsqs", "app.snap is application/vnd.snap" + only},
        {"cache.pyc", "\x55\x0d\x0d\x0a", "cache.pyc is application/x-python-bytecode" + only},
        {"setup.sh", "\xef\xbb\xbf#!/bin/sh\nid\n", "setup.sh is application/x-shellscript" + only},
        {"tool.AppImage",
         "\x7f"
         "ELF\x02\x01\x01",
         "tool.AppImage is application/vnd.appimage" + only},
    };
    for (const Row& row : rows) put(dl / row.name, row.bytes);
    fs::create_directories(dl / "Exports");
    fs::create_symlink(dl / "gone.wav", dl / "dangling.wav");

    for (const Row& row : rows) {
        desktop.opened.clear();
        const auto answer = open_path(dl / row.name);
        if (row.refused_because.empty()) {
            ASSERT_TRUE(answer) << row.name << ": " << answer.error();
            ASSERT_EQ(desktop.opened.size(), 1u) << row.name;
            EXPECT_EQ(desktop.opened[0].filename(), row.name);
            EXPECT_EQ(text_of(desktop.opened[0]), row.bytes) << row.name;
        } else {
            ASSERT_FALSE(answer) << row.name;
            EXPECT_EQ(answer.error().message, "Not allowed to open path " +
                                                  (dl / row.name).string() + ": " +
                                                  row.refused_because);
            EXPECT_TRUE(desktop.opened.empty()) << row.name;
        }
    }
    // A folder is shown as it is; a dangling link is refused.
    desktop.opened.clear();
    ASSERT_TRUE(open_path(dl / "Exports"));
    EXPECT_EQ(desktop.opened, std::vector<fs::path>{dl / "Exports"});
    const auto dangling = open_path(dl / "dangling.wav");
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().message,
              "Not allowed to open path " + (dl / "dangling.wav").string() +
                  ": dangling.wav is a symbolic link that leads nowhere Tamblewick opens");
    fs::remove_all(dl);
}

// The page checks a song and swaps a launcher into its name right after: the desktop still
// has the song.
TEST(OpenerKinds, WhatTheDesktopIsHandedStaysWhatWasChecked) {
    Desktop desktop;
    const fs::path song = test_support::service_app().paths().folders().download / "swapped.wav";
    put(song, kWav);
    ASSERT_TRUE(open_path(song));
    ASSERT_EQ(desktop.opened.size(), 1u);
    const fs::path handed = desktop.opened[0];
    ASSERT_TRUE(test_support::call(test_support::service_app(), "plugin:fs|write_text_file",
                                   {{"path", song.string()}, {"data", kLauncher}}));
    EXPECT_EQ(text_of(song), kLauncher);
    EXPECT_EQ(text_of(handed), kWav);
    // Nor can it be changed in place through the name the page may write.
    EXPECT_FALSE(test_support::call(test_support::service_app(), "plugin:fs|write_text_file",
                                    {{"path", handed.string()}, {"data", kLauncher}}));
    EXPECT_EQ(text_of(handed), kWav);
    fs::remove(song);
}

#include "opener_kinds_test.moc"
