#include "audio_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell_test_app.h"

using namespace tw::app;
namespace fs = std::filesystem;

namespace {

struct Tree : tw::TempFolder {
    const fs::path& root = path;
    fs::path file(const std::string& name) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << "x";
        return root / name;
    }
};

// Every path allowed, as given.
std::expected<fs::path, tw::host::CommandError> anywhere(std::string_view path) {
    return fs::path(path);
}

}  // namespace

TEST(AudioFiles, ExtensionsAreTheEightAcceptedInAnyCase) {
    for (const char* ok : {"wav", "WAV", "flac", "mp3", "ogg", "aiff", "Aif", "m4a", "opus"}) {
        EXPECT_TRUE(is_audio_file_extension(ok)) << ok;
    }
    for (const char* no : {"wave", "aac", "txt", "", "wav "})
        EXPECT_FALSE(is_audio_file_extension(no)) << no;
}

TEST(AudioFiles, FilesAreKeptAsGivenAndOthersSkipped) {
    Tree t;
    const fs::path loud = t.file("LOUD.WAV");
    const fs::path text = t.file("notes.txt");
    auto r = get_audio_files_from_paths(
        {loud.string(), text.string(), (t.root / "missing.wav").string()}, anywhere);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::vector<std::string>{loud.string()});
    EXPECT_EQ(*get_audio_files_from_paths({}, anywhere), std::vector<std::string>{});
}

TEST(AudioFiles, FoldersAreWalkedDepthFirst) {
    Tree t;
    const fs::path opus = t.file("a.opus");
    const fs::path aif = t.file("b.AiF");
    const fs::path flac = t.file("sub/c.flac");
    t.file(".wav");
    t.file("noext");
    fs::create_directory_symlink(t.root, t.root / "sub/loop");  // a link back into the walk
    fs::create_symlink(opus, t.root / "sub/linked.wav");        // links are not listed
    auto r = get_audio_files_from_paths({t.root.string()}, anywhere);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> got = *r;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{opus.string(), aif.string(), flac.string()}));
}

// Folders `depth` deep under `root`, each named `name`, made through directory handles so no
// path longer than the system takes is ever given; removed the same way.
struct DeepFolders {
    int root_fd;
    std::string name;
    int depth;

    DeepFolders(const fs::path& root, std::string folder_name, int levels)
        : root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY)),
          name(std::move(folder_name)),
          depth(levels) {
        int at = ::dup(root_fd);
        for (int level = 0; level < depth && at >= 0; ++level) {
            EXPECT_EQ(::mkdirat(at, name.c_str(), 0700), 0) << "level " << level;
            const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
        }
        if (at >= 0) ::close(at);
    }

    ~DeepFolders() {
        remove_at(root_fd, depth);
        ::close(root_fd);
    }

    void remove_at(int parent, int levels) {
        if (levels == 0) return;
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) return;
        remove_at(fd, levels - 1);
        ::close(fd);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
};

// What the walk cannot read fails the whole call, naming it, never left out in silence. The
// walk reads folders and their entries by their paths, and a path longer than the system takes
// (PATH_MAX) cannot be read by anyone, the superuser included, so this runs the same for every
// account.
TEST(AudioFiles, WhatTheWalkCannotReadFailsTheWhole) {
    Tree t;
    t.file("a.wav");
    const std::string name(200, 'n');
    DeepFolders deep(t.root, name, 24);  // 24 levels of 201 bytes pass 4,096
    fs::path first_too_long = t.root;
    while (first_too_long.string().size() < PATH_MAX) first_too_long /= name;
    auto r = get_audio_files_from_paths({t.root.string()}, anywhere);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, tw::host::ErrorKind::io);
    EXPECT_TRUE(r.error().message.starts_with("Failed to read '" + first_too_long.string() + "': "))
        << r.error().message.substr(0, 120);
}

TEST(AudioFiles, PathsAnswerToTheScopeAndWalksAreBounded) {
    Tree t;
    const fs::path wav = t.file("a.wav");
    auto refuse = [](std::string_view path) -> std::expected<fs::path, tw::host::CommandError> {
        return std::unexpected(tw::host::CommandError(tw::host::ErrorKind::out_of_scope,
                                                      "forbidden path: " + std::string(path)));
    };
    auto refused = get_audio_files_from_paths({wav.string()}, refuse);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "forbidden path: " + wav.string());
    EXPECT_EQ(refused.error().kind, tw::host::ErrorKind::out_of_scope);

    fs::path deep = t.root;
    for (int level = 0; level <= kMaxWalkDepth; ++level) deep /= "d";
    fs::create_directories(deep);
    auto too_deep = get_audio_files_from_paths({t.root.string()}, anywhere);
    ASSERT_FALSE(too_deep);
    EXPECT_NE(too_deep.error().message.find("folders nest deeper than 64 levels"),
              std::string::npos)
        << too_deep.error();
}
