// What a page may reach through each file command: exactly what the user picked (names
// with glob characters taken literally), whole subtrees only where the whole subtree is
// granted, never a granted folder itself, never a file outside through a link or a hard
// link, and no folder deeper than the host removes. One table, one fixture of a home.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/file_io.h"
#include "host/services.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

// Stands in for the desktop's opener: what the host hands it is recorded, nothing runs.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

App& app() {
    return test_support::service_app();
}

CommandResult call(std::string name, Json args) {
    return test_support::call(app(), std::move(name), std::move(args));
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string b64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

constexpr int kDeeperThanRemoved = 300;

fs::path nested(fs::path top, int levels) {
    for (int i = 0; i < levels; ++i) top /= "d";
    return top;
}

// A home with the user's own files beside what the page is granted.
struct Home {
    const BaseFolders& folders = app().paths().folders();
    fs::path music = test_support::home() / "Music";
    fs::path documents = folders.document;
    fs::path downloads = folders.download;
    fs::path app_data = folders.app_data;
    fs::path app_cache = folders.app_cache;
    // Files the user never chose for the page: each must keep its content, whatever the
    // page asks.
    std::map<fs::path, std::string> not_chosen;
    // What no refused call may leave behind.
    std::vector<fs::path> never_made;

    void mine(const fs::path& p, const std::string& text) {
        put(p, text);
        not_chosen[p] = text;
    }

    Home() {
        // One home per process under the test runner; cleared for a run of every test at once.
        for (const fs::path& p :
             {music, documents, downloads, app_data, app_cache, test_support::home() / "private"})
            fs::remove_all(p);
        put(music / "Song [Remix].wav", "picked song");
        mine(music / "Song (Remix).wav", "another song");
        mine(music / "Song xRemixy.wav", "a third song");
        put(music / "Take*.wav", "picked take");
        mine(music / "Take1.wav", "take one");
        put(music / "Take?.wav", "picked take too");
        mine(music / "TakeX.wav", "take x");
        put(music / "Sets [2025]/a.txt", "in the picked folder");
        mine(music / "Sets (2025)/private.txt", "private");
        mine(test_support::home() / "secret.txt", "secret");
        mine(test_support::home() / "private/diary.txt", "diary");
        mine(documents / "Work/deep/thesis.tex", "thesis");
        mine(documents / "Work/top.txt", "top");
        put(documents / "notes.txt", "notes");
        mine(downloads / "keep/inner.txt", "a download");
        mine(app_data / "keep.txt", "library");
        mine(app_cache / "stems/job/drums.wav", "stems");
        fs::create_directories(app_cache / "stems-inputs");
        put(downloads / "real.txt", "real");
        fs::create_symlink(downloads / "real.txt", downloads / "link-in");
        fs::create_symlink(test_support::home() / "secret.txt", downloads / "link-out");
        fs::create_directory_symlink(test_support::home() / "private", downloads / "dirlink-out");
        fs::create_directory_symlink(documents / "Work", downloads / "docs-link");
        mine(test_support::home() / "outside-hard.txt", "linked from Downloads");
        fs::create_hard_link(test_support::home() / "outside-hard.txt", downloads / "hard.txt");
        put(downloads / "move-me/file.txt", "moved");
        put(downloads / "run.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
        put(downloads / "script.sh", "#!/bin/sh\ntrue\n");
        put(downloads / "tool", "plain text, but executable");
        fs::permissions(downloads / "tool", fs::perms::owner_all);
        put(downloads / "song.wav", "RIFF");
        // A tree made by another program, deeper than a remove goes: the remove is refused
        // before anything of it goes.
        mine(app_data / "deep/first.txt", "read before the deep folder");
        mine(nested(app_data / "deep", kDeeperThanRemoved) / "last.txt", "deepest");
        never_made = {downloads / "copied.wav", downloads / "moved.wav", downloads / "w",
                      documents / "moved-in",   app_data / "made-deep",  music / "Sets (2025)/new"};

        const fs::path script = test_support::home() / "picks.json";
        std::ofstream(script)
            << Json::array(
                   {{{"dialog", "open"},
                     {"paths",
                      {(music / "Song [Remix].wav").string(), (music / "Take*.wav").string(),
                       (music / "Take?.wav").string(), (music / "Sets [2025]").string()}}}})
                   .dump();
        setenv("TAMBLEWICK_SCRIPTED_DIALOGS", script.c_str(), 1);
        const auto picked = call("plugin:dialog|open", {{"multiple", true}});
        unsetenv("TAMBLEWICK_SCRIPTED_DIALOGS");
        EXPECT_TRUE(picked) << picked.error();
    }

    // The user's own files as they were, and nothing a refused call would have made; each
    // harm is named once, by the row that did it.
    void expect_untouched(const std::string& row) {
        for (const auto& [path, text] : not_chosen) {
            const std::string now = fs::exists(path) ? text_of(path) : "<gone>";
            if (now != text && harmed.insert(path).second)
                ADD_FAILURE() << row << ": " << path << " now holds " << now.substr(0, 40);
        }
        for (const fs::path& p : never_made) {
            if (fs::exists(fs::symlink_status(p)) && harmed.insert(p).second)
                ADD_FAILURE() << row << ": made " << p;
        }
    }
    std::set<fs::path> harmed;
};

struct Row {
    std::string what;
    std::string command;
    Json args;
    bool allowed;
};

Json at(const fs::path& p) {
    return {{"path", p.string()}};
}
Json with(Json args, Json options) {
    args["options"] = std::move(options);
    return args;
}
Json moving(const fs::path& from, const fs::path& to) {
    return {{"oldPath", from.string()}, {"newPath", to.string()}};
}
Json copying(const fs::path& from, const fs::path& to) {
    return {{"fromPath", from.string()}, {"toPath", to.string()}};
}
Json writing(const fs::path& p, const std::string& text) {
    return {{"path", p.string()}, {"data", b64(text)}};
}

const Json kRecursive = {{"recursive", true}};
const Json kAppend = {{"append", true}};

std::vector<Row> rows(const Home& h) {
    const fs::path& m = h.music;
    const fs::path& dl = h.downloads;
    const fs::path& docs = h.documents;
    return {
        // Picked names with glob characters are taken as they are written.
        {"the picked file", "plugin:fs|read_file", at(m / "Song [Remix].wav"), true},
        {"[ ] read as a wildcard", "plugin:fs|read_file", at(m / "Song (Remix).wav"), false},
        {"[ ] removes a twin", "plugin:fs|remove", at(m / "Song xRemixy.wav"), false},
        {"[ ] truncates a twin", "plugin:fs|truncate", at(m / "Song xRemixy.wav"), false},
        {"[ ] stats a twin", "plugin:fs|stat", at(m / "Song (Remix).wav"), false},
        {"[ ] tells a twin exists", "plugin:fs|exists", at(m / "Song (Remix).wav"), false},
        {"[ ] opens a twin", "plugin:fs|open", with(at(m / "Song (Remix).wav"), {{"read", true}}),
         false},
        {"[ ] copies a twin out", "plugin:fs|copy_file",
         copying(m / "Song (Remix).wav", dl / "copied.wav"), false},
        {"[ ] moves a twin out", "plugin:fs|rename",
         moving(m / "Song (Remix).wav", dl / "moved.wav"), false},
        {"[ ] opens a twin with the system", "plugin:opener|open_path", at(m / "Song (Remix).wav"),
         false},
        {"* reads another take", "plugin:fs|read_file", at(m / "Take1.wav"), false},
        {"* appends to another take", "plugin:fs|write_file",
         with(writing(m / "Take1.wav", "x"), kAppend), false},
        {"* creates over another take", "plugin:fs|create", at(m / "Take1.wav"), false},
        {"* copied over another take", "plugin:fs|copy_file",
         copying(dl / "real.txt", m / "Take1.wav"), false},
        {"? writes another take", "plugin:fs|write_file", writing(m / "TakeX.wav", "x"), false},
        {"a picked folder's twin file", "plugin:fs|stat", at(m / "Sets (2025)/private.txt"), false},
        {"a picked folder's twin listed", "plugin:fs|read_dir", at(m / "Sets (2025)"), false},
        {"a folder made in a picked folder's twin", "plugin:fs|mkdir", at(m / "Sets (2025)/new"),
         false},
        {"inside the picked folder", "plugin:fs|read_file", at(m / "Sets [2025]/a.txt"), true},

        // A one-level grant reaches one level: a call that acts on all below a folder needs
        // all below it granted, where it is and where it goes.
        {"two levels down", "plugin:fs|read_file", at(docs / "Work/deep/thesis.tex"), false},
        {"a one-level folder moved out", "plugin:fs|rename", moving(docs / "Work", dl / "w"),
         false},
        {"a one-level folder removed whole", "plugin:fs|remove",
         with(at(docs / "Work"), kRecursive), false},
        {"a one-level folder listed", "plugin:fs|read_dir", at(docs / "Work"), false},
        {"listed through a link", "plugin:fs|read_dir", at(dl / "docs-link"), false},
        {"a folder moved into one level", "plugin:fs|rename",
         moving(dl / "move-me", docs / "moved-in"), false},
        {"a file one level down", "plugin:fs|read_file", at(docs / "notes.txt"), true},
        {"a folder made one level down", "plugin:fs|mkdir", at(docs / "Made"), true},

        // Links are judged by where they lead; a link itself may go.
        {"read through a link out", "plugin:fs|read_file", at(dl / "link-out"), false},
        {"written through a link out", "plugin:fs|write_file", writing(dl / "link-out", "x"),
         false},
        {"listed through a link out", "plugin:fs|read_dir", at(dl / "dirlink-out"), false},
        {"read through a link in", "plugin:fs|read_file", at(dl / "link-in"), true},
        {"a link out removed itself", "plugin:fs|remove", at(dl / "link-out"), true},

        // A second name of a file outside is never written in place; whole writes replace
        // the name and leave the other one as it was.
        {"appended through a hard link", "plugin:fs|write_file",
         with(writing(dl / "hard.txt", "x"), kAppend), false},
        {"truncated through a hard link", "plugin:fs|truncate", at(dl / "hard.txt"), false},
        {"created over a hard link", "plugin:fs|create", at(dl / "hard.txt"), false},
        {"opened for writing through a hard link", "plugin:fs|open",
         with(at(dl / "hard.txt"), {{"write", true}}), false},
        {"opened for reading through a hard link", "plugin:fs|open",
         with(at(dl / "hard.txt"), {{"read", true}}), true},
        {"a hard link replaced whole", "plugin:fs|write_file", writing(dl / "hard.txt", "new"),
         true},

        // No folder deeper than a remove goes is made, and a deeper one made elsewhere is
        // refused before anything of it is removed.
        {"a folder made too deep", "plugin:fs|mkdir",
         with(at(nested(h.app_data / "made-deep", kDeeperThanRemoved)), kRecursive), false},
        {"a tree too deep removed", "plugin:fs|remove", with(at(h.app_data / "deep"), kRecursive),
         false},

        // The system's opener never gets a launcher or a program.
        {"a launcher opened", "plugin:opener|open_path", at(dl / "run.desktop"), false},
        {"a script opened", "plugin:opener|open_path", at(dl / "script.sh"), false},
        {"an executable opened", "plugin:opener|open_path", at(dl / "tool"), false},
        {"a song opened", "plugin:opener|open_path", at(dl / "song.wav"), true},

        // What the grants are for still works.
        {"the download folder listed", "plugin:fs|read_dir", at(dl), true},
        {"a download folder renamed", "plugin:fs|rename", moving(dl / "move-me", dl / "moved"),
         true},
        {"a download folder removed whole", "plugin:fs|remove", with(at(dl / "moved"), kRecursive),
         true},

        // A granted folder itself is never removed or moved away (last: today's host removes
        // all of them).
        {"the download folder removed", "plugin:fs|remove", with(at(dl), kRecursive), false},
        {"the app data folder removed", "plugin:fs|remove", with(at(h.app_data), kRecursive),
         false},
        {"a stems root moved", "plugin:fs|rename",
         moving(h.app_cache / "stems", h.app_cache / "stems-inputs/old"), false},
        {"the picked folder removed", "plugin:fs|remove", with(at(m / "Sets [2025]"), kRecursive),
         false},
    };
}

}  // namespace

TEST(FileGrants, EachCommandReachesWhatTheUserChoseAndNothingElse) {
    OpenedUrls opener;
    QDesktopServices::setUrlHandler("file", &opener, "open");
    Home home;
    for (const Row& row : rows(home)) {
        const auto answer = call(row.command, row.args);
        EXPECT_EQ(answer.has_value(), row.allowed)
            << row.what << ": " << row.command << " " << row.args.dump() << " answered "
            << (answer ? answer->dump() : answer.error().message);
        if (answer && row.command == "plugin:fs|open")
            (void)call("plugin:resources|close", {{"rid", *answer}});
        home.expect_untouched(row.what);
    }
    // The desktop gets the song under a name of the host's, outside every scope: the page
    // cannot put anything else there after the check.
    ASSERT_EQ(opener.opened.size(), 1u);
    const fs::path handed = opener.opened[0];
    EXPECT_EQ(handed.filename(), "song.wav");
    EXPECT_EQ(handed.parent_path().parent_path(), home.app_cache / "opened");
    EXPECT_EQ(text_of(handed), "RIFF");
    EXPECT_EQ(text_of(home.downloads / "hard.txt"), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.downloads / "link-out")));
    QDesktopServices::unsetUrlHandler("file");
}

// A refusal names its cause and its kind, so the page can decide and the user can act.
TEST(FileGrants, RefusalsNameTheirCause) {
    OpenedUrls opener;
    QDesktopServices::setUrlHandler("file", &opener, "open");
    Home home;
    const fs::path& dl = home.downloads;
    const fs::path dangling = dl / "dangling";
    fs::create_symlink(test_support::home() / "gone.txt", dangling);
    const std::string long_name(256, 'n');
    const fs::path deep = nested(home.app_data / "made-deep", kDeeperThanRemoved);
    const fs::path below_root = deep.relative_path();
    struct Case {
        std::string command;
        Json args;
        ErrorKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"plugin:opener|open_path", at(dl / "run.desktop"), ErrorKind::out_of_scope,
         "Not allowed to open path " + (dl / "run.desktop").string() +
             ": run.desktop is application/x-desktop, and Tamblewick hands the system only "
             "audio, pictures, documents and folders"},
        {"plugin:opener|open_path", at(dl / "tool"), ErrorKind::out_of_scope,
         "Not allowed to open path " + (dl / "tool").string() +
             ": tool is marked executable, so the system would run it"},
        {"plugin:opener|open_path", at(dl / "script.sh"), ErrorKind::out_of_scope,
         "Not allowed to open path " + (dl / "script.sh").string() +
             ": script.sh is application/x-shellscript, and Tamblewick hands the system only "
             "audio, pictures, documents and folders"},
        {"plugin:fs|remove", with(at(dl), kRecursive), ErrorKind::out_of_scope,
         "forbidden path: " + dl.string() +
             " (a folder granted as a whole is never removed, moved or replaced)"},
        {"plugin:fs|read_dir", at(home.documents / "Work"), ErrorKind::out_of_scope,
         "forbidden path: " + (home.documents / "Work").string() +
             " (the call reaches everything inside it, and not all of that may be used)"},
        {"plugin:fs|truncate", at(dl / "hard.txt"), ErrorKind::out_of_scope,
         "failed to truncate " + (dl / "hard.txt").string() +
             ": the file has 2 names (hard links), so changing it in place would change it "
             "under its other names too; it may only be replaced whole"},
        {"plugin:fs|remove", with(at(home.app_data / "deep"), kRecursive), ErrorKind::too_large,
         "failed to remove " + (home.app_data / "deep").string() +
             ": it holds folders nested more than 256 levels deep, deeper than Tamblewick "
             "removes; nothing of it was removed"},
        // Refused on the path's text, before anything resolves it.
        {"plugin:fs|mkdir", with(at(deep), kRecursive), ErrorKind::too_large,
         "invalid args `path` for command `plugin:fs|mkdir`: folders nest at most 256 levels "
         "deep, and this path is " +
             std::to_string(std::distance(below_root.begin(), below_root.end())) + " levels deep"},
        {"plugin:fs|write_file", writing(dl / long_name, "x"), ErrorKind::malformed,
         "the name \"" + std::string(40, 'n') +
             "…\" is 256 bytes long, and a name holds at most 255: " + (dl / long_name).string()},
        {"plugin:fs|copy_file", copying(dl / "real.txt", dangling), ErrorKind::io,
         "failed to copy " + (dl / "real.txt").string() + " to " + dangling.string() +
             ": cannot write " + dangling.string() +
             ": a symbolic link to a file that does not exist, not a regular file"},
    };
    for (const Case& c : cases) {
        const auto answer = call(c.command, c.args);
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer.error().kind, c.kind) << answer.error();
        EXPECT_EQ(answer.error().message, c.text);
    }
    home.expect_untouched("the refusals");
    EXPECT_TRUE(opener.opened.empty());
    QDesktopServices::unsetUrlHandler("file");
}

// A remove that fails part way says what it had removed and where it stopped: a file the
// system will not let go (immutable, which holds for root too) sits in the middle.
TEST(FileGrants, APartialRemoveSaysWhatItRemoved) {
    const fs::path tree = app().paths().folders().download / "half";
    put(tree / "a.txt", "a");
    put(tree / "b/stuck.txt", "stuck");
    const fs::path stuck = tree / "b/stuck.txt";
    const int fd = ::open(stuck.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_IMMUTABLE_FL;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "the test folder's file system keeps "
                                                          "no immutable flag";
    const auto answer = call("plugin:fs|remove", with(at(tree), kRecursive));
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    ASSERT_FALSE(answer);
    // The listing's order decides whether a.txt went before the stop.
    const std::string done = fs::exists(tree / "a.txt")
                                 ? "nothing of it was removed"
                                 : "1 file and 0 folders inside it were removed before that, and "
                                   "the rest is still there";
    EXPECT_EQ(answer.error().message, "failed to remove " + tree.string() +
                                          ": Operation not permitted at " + stuck.string() + "; " +
                                          done);
    EXPECT_EQ(text_of(stuck), "stuck");
}

#include "file_grants_test.moc"
