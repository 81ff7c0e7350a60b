#include "config/permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/permissions.h"

using namespace tw;
using host::CallSite;
using host::check_command;
namespace fs = std::filesystem;

namespace {

const config::PermissionTables& tables() {
    static const config::PermissionTables t = config::build_permission_tables();
    return t;
}

const CallSite kMain{"main", "main", true};

}  // namespace

TEST(CommandCheck, GrantsOnlyListedCommandsToTheMainWindowOfTheOwnOrigin) {
    struct Case {
        const char* key;
        CallSite site;
        bool allowed;
    };
    const Case cases[] = {
        {"plugin:fs|read_file", kMain, true},
        {"plugin:midi|output_send", kMain, true},
        {"plugin:app|version", kMain, true},
        {"plugin:tw-share|share_file", kMain, false},  // not granted
        {"plugin:window|set_title", kMain, false},     // retitling is not granted
        {"plugin:window|hide", kMain, false},
        {"plugin:window-state|save_window_state", kMain, false},
        {"plugin:fs|read_file", {"second", "second", true}, false},  // another window
        {"plugin:fs|read_file", {"main", "main", false}, false},     // a remote page
        {"plugin:FS|read_file", kMain, false},                       // exact names only
        {"plugin:fs|read_file ", kMain, false},
    };
    for (const Case& c : cases) {
        auto result = check_command(tables(), c.key, c.site);
        EXPECT_EQ(result.has_value(), c.allowed) << c.key << " from " << c.site.window_label;
        if (!c.allowed)
            EXPECT_EQ(result ? std::string() : result.error(),
                      std::string(c.key) + " not allowed by ACL");
    }
}

TEST(CommandCheck, JoinsTheCommandScopeWithTheServiceScope) {
    auto fs_scope = check_command(tables(), "plugin:fs|write_file", kMain);
    ASSERT_TRUE(fs_scope);
    EXPECT_EQ(fs_scope->allow.size(), 13u);
    auto opener = check_command(tables(), "plugin:opener|open_url", kMain);
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->allow.size(), 3u);
    auto log = check_command(tables(), "plugin:log|log", kMain);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->allow.empty());
}

TEST(Glob, StarStaysInOneLevelAndDoubleStarSpansAny) {
    EXPECT_TRUE(host::glob_match("/d/*", "/d/a"));
    EXPECT_FALSE(host::glob_match("/d/*", "/d/a/b"));
    EXPECT_TRUE(host::glob_match("/d/**", "/d/a/b/c"));
    EXPECT_TRUE(host::glob_match("/d/**", "/d"));
    EXPECT_FALSE(host::glob_match("/d/**", "/dx/a"));
    EXPECT_TRUE(host::glob_match("/d/*.wav", "/d/k.wav"));
}

class PathScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tw-scope-XXXXXX";
        root = mkdtemp(pattern);
        folders = {root / "config",    root / "cache",     root / "data",
                   root / "data/logs", root / "Documents", root / "Downloads"};
        for (const fs::path& p : {folders.app, folders.app_cache, folders.app_data, folders.app_log,
                                  folders.document, folders.download, root / "secret"}) {
            fs::create_directories(p);
        }
        std::ofstream(root / "secret/key") << "x";
        scope = *check_command(tables(), "plugin:fs|read_file", kMain);
    }
    void TearDown() override { fs::remove_all(root); }

    bool allowed(const host::PathScope& paths, const fs::path& p) const {
        return paths.check(scope, p.string()).has_value();
    }

    fs::path root;
    host::BaseFolders folders;
    host::CommandScope scope;
};

TEST_F(PathScopeTest, AllowsTheGrantedFoldersAndNothingElse) {
    const host::PathScope paths(folders);
    struct Case {
        fs::path path;
        bool allowed;
    };
    const Case cases[] = {
        {folders.document / "Tamblewick", true},          // one level under $DOCUMENT
        {folders.document / "Tamblewick/x.json", false},  // two levels: refused
        {folders.download, true},                         // the folder itself
        {folders.download / "a/b/c.zip", true},
        {folders.app_cache / "stems", true},
        {folders.app_cache / "stems/job/out.wav", true},
        {folders.app_cache / "other/file", false},
        {folders.app_data / "library/p.json", true},
        {folders.app_log / "session.log", true},
        {folders.app / "settings.json", true},
        {folders.app / "deep/settings.json", false},
        {root / "secret/key", false},
        {folders.app_data / "../secret/key", false},  // ".." leaves the scope
        {folders.app_data / "library/../../secret/key", false},
        {"relative/path", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(allowed(paths, c.path), c.allowed) << c.path;
    EXPECT_EQ(paths.check(scope, "/etc/passwd").error().message, "forbidden path: /etc/passwd");
}

TEST_F(PathScopeTest, FollowsSymlinksBeforeJudging) {
    const host::PathScope paths(folders);
    fs::create_directory_symlink(root / "secret", folders.app_data / "escape");
    fs::create_symlink(root / "secret/key", folders.download / "key-link");
    EXPECT_FALSE(allowed(paths, folders.app_data / "escape/key"));
    EXPECT_FALSE(allowed(paths, folders.download / "key-link"));
    // A link that stays inside the scope is fine.
    fs::create_directories(folders.app_data / "real");
    fs::create_directory_symlink(folders.app_data / "real", folders.app_data / "alias");
    EXPECT_TRUE(allowed(paths, folders.app_data / "alias/new-file"));
    // Judged as a link of its own, a link is where it lies; the links above it still count.
    auto own = [&](const fs::path& p) {
        return paths.check(scope, p.string(), {.final_link = host::FinalLink::keep});
    };
    EXPECT_EQ(own(folders.app_data / "escape").value_or(""), folders.app_data / "escape");
    EXPECT_EQ(own(folders.download / "key-link/").value_or(""), folders.download / "key-link");
    EXPECT_FALSE(own(folders.app_data / "escape/key"));
    EXPECT_EQ(own(folders.app_data / "alias/x").value_or(""), folders.app_data / "real/x");
}

TEST_F(PathScopeTest, PickedPathsJoinTheScopeForTheRun) {
    host::PathScope paths(folders);
    fs::create_directories(root / "music/kit");
    std::ofstream(root / "music/one.wav") << "x";
    EXPECT_FALSE(allowed(paths, root / "music/one.wav"));
    paths.grant_picked(root / "music/one.wav");  // a picked file: that file only
    EXPECT_TRUE(allowed(paths, root / "music/one.wav"));
    EXPECT_FALSE(allowed(paths, root / "music/kit/two.wav"));
    paths.grant_picked(root / "music/kit");  // a picked folder: all below it
    EXPECT_TRUE(allowed(paths, root / "music/kit/two.wav"));
    EXPECT_TRUE(allowed(paths, root / "music/kit/deep/three.wav"));
    EXPECT_FALSE(allowed(paths, root / "music/kit/../../secret/key"));
}

TEST(UrlScope, HttpScopeHoldsExactOriginsOnly) {
    auto scope = *check_command(tables(), "plugin:http|fetch", kMain);
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://localhost:4321/api/packs?x=1", true},
        {"https://network.velloran.com/anything/at/all", true},
        {"https://localhost:4321/api", false},  // another scheme
        {"http://localhost:4322/api", false},   // another port
        {"http://localhost:4321@evil.test/", false},
        {"https://network.velloran.com.evil.test/", false},
        {"https://evil.test/", false},
        {"http://localhost:4321/a b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::url_allowed(scope, c.url), c.allowed) << c.url;

    auto opener = *check_command(tables(), "plugin:opener|open_url", kMain);
    EXPECT_TRUE(host::url_allowed(opener, "https://example.org/page"));
    EXPECT_TRUE(host::url_allowed(opener, "mailto:help@example.org"));
    EXPECT_FALSE(host::url_allowed(opener, "file:///etc/passwd"));
    EXPECT_FALSE(host::url_allowed(opener, "javascript:alert(1)"));
}
