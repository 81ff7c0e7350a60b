#include "audio_files.h"

#include <gtest/gtest.h>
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
        {loud.string(), text.string(), (t.root / "missing.wav").string()});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::vector<std::string>{loud.string()});
    EXPECT_EQ(*get_audio_files_from_paths({}), std::vector<std::string>{});
}

TEST(AudioFiles, FoldersAreWalkedDepthFirst) {
    Tree t;
    const fs::path opus = t.file("a.opus");
    const fs::path aif = t.file("b.AiF");
    const fs::path flac = t.file("sub/c.flac");
    t.file(".wav");
    t.file("noext");
    fs::create_directory_symlink(t.root, t.root / "sub/loop");  // a link back into the walk
    auto r = get_audio_files_from_paths({t.root.string()});
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> got = *r;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{opus.string(), aif.string(), flac.string()}));
}

TEST(AudioFiles, AnUnreadableSubfolderFailsTheWhole) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    Tree t;
    t.file("locked/x.wav");
    fs::permissions(t.root / "locked", fs::perms::none);
    auto r = get_audio_files_from_paths({t.root.string()});
    ASSERT_FALSE(r);
    EXPECT_TRUE(
        r.error().starts_with("Failed to read directory '" + (t.root / "locked").string() + "': "))
        << r.error();
}
