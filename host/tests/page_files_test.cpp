// The one way a file the page names is opened for reading (open_for_reading): the scope it is
// given decides, the open file is what was checked, and each caller tells a failed open in its
// own words.

#include "host/page_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "host/file_io.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

std::string both_paths(std::string_view given, const fs::path& checked, std::string_view why) {
    return std::string(given) + " | " + checked.string() + " | " + std::string(why);
}

std::string read_all(int fd) {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

struct Folder {
    fs::path root = test_support::service_app().paths().folders().download / "page-files";
    Folder() {
        fs::remove_all(root);
        fs::create_directories(root / "sub");
        std::ofstream(root / "song.wav", std::ios::binary) << "RIFF song";
        ::mkfifo((root / "pipe").c_str(), 0600);
        fs::create_symlink(test_support::home() / "private.txt", root / "link-out");
        std::ofstream(test_support::home() / "private.txt") << "private";
    }
    ~Folder() { fs::remove_all(root); }
};

}  // namespace

TEST(PageFiles, OpensWhatTheGivenScopeAllowsAndToldInTheCallersWords) {
    App& app = test_support::service_app();
    const Folder f;
    const CommandScope page = page_file_scope(app);
    const CommandScope none;
    const std::string given = (f.root / "sub/../song.wav").string();
    const std::string checked = (f.root / "song.wav").string();
    struct Case {
        const char* what;
        const CommandScope* scope;
        std::string path;
        std::optional<ErrorKind> kind;  // none: opened
        std::string text;               // the refusal, or the bytes read
    };
    const Case cases[] = {
        {"in scope, '..' resolved", &page, given, std::nullopt, "RIFF song"},
        {"no scope at all", nullptr, given, ErrorKind::out_of_scope, "forbidden path: " + given},
        {"a scope without the folder", &none, given, ErrorKind::out_of_scope,
         "forbidden path: " + given},
        {"a link out of the scope", &page, (f.root / "link-out").string(), ErrorKind::out_of_scope,
         "forbidden path: " + (f.root / "link-out").string()},
        {"a FIFO", &page, (f.root / "pipe").string(), ErrorKind::io,
         (f.root / "pipe").string() + " | " + (f.root / "pipe").string() + " | " +
             std::string(kNotRegularFile)},
        {"a folder", &page, (f.root / "sub").string(), ErrorKind::io,
         (f.root / "sub").string() + " | " + (f.root / "sub").string() + " | Is a directory"},
        {"nothing there", &page, (f.root / "sub/../gone.wav").string(), ErrorKind::not_found,
         (f.root / "sub/../gone.wav").string() + " | " + (f.root / "gone.wav").string() +
             " | No such file or directory"},
    };
    for (const Case& c : cases) {
        auto file = open_for_reading(app, c.scope, c.path, both_paths);
        if (!c.kind) {
            ASSERT_TRUE(file) << c.what << ": " << file.error().message;
            EXPECT_EQ(file->path(), fs::path(checked)) << c.what;
            EXPECT_EQ(read_all(file->fd()), c.text) << c.what;
            EXPECT_EQ(::fcntl(file->fd(), F_GETFL) & O_ACCMODE, O_RDONLY) << c.what;
            continue;
        }
        ASSERT_FALSE(file) << c.what;
        EXPECT_EQ(file.error().kind, *c.kind) << c.what << ": " << file.error().message;
        EXPECT_EQ(file.error().message, c.text) << c.what;
    }
}

// The page's own reads and the file-system service's tell the same failure in their words: the
// path as the page gave it, or as it was checked.
TEST(PageFiles, EachCallerKeepsItsOwnTextForAFailedOpen) {
    App& app = test_support::service_app();
    const Folder f;
    const std::string given = (f.root / "sub/../pipe").string();
    const std::string checked = (f.root / "pipe").string();
    const CommandScope page = page_file_scope(app);
    const auto bytes = open_for_reading(app, &page, given, page_file_open_failure);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message,
              "Failed to read file '" + given + "': " + std::string(kNotRegularFile));
    const auto read = test_support::call(app, "plugin:fs|read_file", {{"path", given}});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "failed to open file at path: " + checked +
                                        " with error: " + std::string(kNotRegularFile));
    EXPECT_EQ(bytes.error().kind, read.error().kind);
}

TEST(PageFiles, AnOpenFileClosesWithItsValueUnlessHandedOn) {
    App& app = test_support::service_app();
    const Folder f;
    const CommandScope page = page_file_scope(app);
    int kept = -1;
    int closed = -1;
    {
        auto first = open_for_reading(app, &page, (f.root / "song.wav").string(), both_paths);
        auto second = open_for_reading(app, &page, (f.root / "song.wav").string(), both_paths);
        ASSERT_TRUE(first && second);
        closed = first->fd();
        const ReadableFile moved(std::move(*first));
        EXPECT_EQ(moved.fd(), closed);
        EXPECT_EQ(first->fd(), -1);
        kept = second->release();
    }
    EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
    EXPECT_NE(::fcntl(kept, F_GETFD), -1);
    EXPECT_EQ(read_all(kept), "RIFF song");
    ::close(kept);
}
