// Regular-file opening, bounded reads and replacing writes, including writes cut short
// from outside the process.

#include "host/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/tw-file-io-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
};

std::string content_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool leftovers(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tw-") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST(FileIo, OnlyRegularFilesOpenAndWholeReadsAreBounded) {
    Folder f;
    std::ofstream(f.path / "five") << "12345";
    ::mkfifo((f.path / "pipe").c_str(), 0600);
    fs::create_symlink(f.path / "five", f.path / "link");
    EXPECT_EQ(*read_regular_file(f.path / "five", 5), "12345");
    EXPECT_EQ(read_regular_file(f.path / "five", 4).error(), "File too large");
    EXPECT_EQ(read_regular_file(f.path / "pipe", 100).error(), "not a regular file");
    EXPECT_EQ(read_regular_file(f.path, 100).error(), "Is a directory");
    // The checked path is already resolved: a link at its end was put there since.
    EXPECT_EQ(read_regular_file(f.path / "link", 100).error(), "Too many levels of symbolic links");
    EXPECT_EQ(read_regular_file(f.path / "none", 100).error(), "No such file or directory");
}

TEST(FileIo, WritesReplaceCreateOrAppendAsAsked) {
    Folder f;
    const fs::path file = f.path / "a.txt";
    struct Step {
        const char* what;
        std::string bytes;
        WriteOptions options;
        std::string error;  // empty: succeeds
        std::string after;  // content afterwards
    };
    const Step steps[] = {
        {"missing, create off", "x", {false, false, false}, "No such file or directory", ""},
        {"created", "old", {}, "", "old"},
        {"must be new", "x", {false, true, true}, "File exists", "old"},
        {"replaced", "new", {}, "", "new"},
        {"appended", "+1", {true, true, false}, "", "new+1"},
    };
    for (const Step& s : steps) {
        const auto written = write_file(file, s.bytes, s.options);
        if (s.error.empty()) {
            ASSERT_TRUE(written) << s.what << ": " << written.error();
        } else {
            ASSERT_FALSE(written) << s.what;
            EXPECT_EQ(written.error(), s.error) << s.what;
        }
        EXPECT_EQ(content_of(file), s.after) << s.what;
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file(file, "again", {}));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ::mkfifo((f.path / "pipe").c_str(), 0600);
    EXPECT_EQ(write_file(f.path / "pipe", "x", {}).error(), "not a regular file");
    // Appending opens the pipe itself, without waiting for a reader.
    EXPECT_EQ(write_file(f.path / "pipe", "x", {true, true, false}).error(),
              "No such device or address");
    EXPECT_FALSE(leftovers(f.path));
}

// A write stopped part way (a file-size limit stands for a full disk) leaves the old
// content whole, no temporary file, and the system's reason.
TEST(FileIo, AFailedWriteLeavesTheOldFileWhole) {
    Folder f;
    const fs::path file = f.path / "whole.bin";
    const std::string old_content(1 << 20, 'o');
    std::ofstream(file, std::ios::binary) << old_content;
    QProcess probe;
    probe.start(FILE_WRITE_PROBE, {QString::fromStdString(file.string()), QString::number(4 << 20),
                                   "once", QString::number(2 << 20)});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed().toStdString(), "File too large");
    EXPECT_EQ(content_of(file), old_content);
    EXPECT_FALSE(leftovers(f.path));
}

// A writer killed at any moment leaves the old file or the new one, never a cut one.
TEST(FileIo, AKillMidWriteLeavesAWholeFile) {
    Folder f;
    const fs::path file = f.path / "killed.bin";
    const std::string old_content(8 << 20, 'o');
    constexpr int kNewSize = 32 << 20;
    for (const int after_ms : {30, 120, 400}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old_content;
        QProcess probe;
        probe.start(FILE_WRITE_PROBE,
                    {QString::fromStdString(file.string()), QString::number(kNewSize), "forever"});
        ASSERT_TRUE(probe.waitForStarted(10000));
        ::usleep(after_ms * 1000);
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        probe.waitForFinished(10000);
        const std::string kept = content_of(file);
        EXPECT_TRUE(kept == old_content || kept == std::string(kNewSize, 'n'))
            << after_ms << " ms: " << kept.size() << " bytes";
        for (const auto& entry : fs::directory_iterator(f.path)) {
            if (entry.path() != file) fs::remove(entry.path());  // the killed write's temporary
        }
    }
}
