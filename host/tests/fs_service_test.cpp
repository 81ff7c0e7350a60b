/*
 * Drives the host's page commands by name with JSON arguments, as a page would, and checks both
 * the answers and what is left on disk. Every command goes through test_support::call into the app
 * that service_app() gives, and comes back as a JSON value or an error with a message and a kind.
 * Bytes go in as base64 text and come out through a separate fetch of the answer. The tests share
 * that app, the test home and its folders, so several of them first clear what an earlier run or
 * test may have left. Saves outside the granted folders need a scripted dialog pick first, then a
 * temporary that is written, closed, and renamed or removed.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/services.h"
#include "host/write_journal.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

App& app() {
    // Each helper and test reaches the app through here, so ids opened by one call are known to
    // the next.
    return test_support::service_app();
}

CommandResult call(std::string name, Json args = Json::object()) {
    return test_support::call(app(), std::move(name), std::move(args));
}

fs::path app_data() {
    // Called for its effect alone: Qt builds AppDataLocation from the application's names, so the
    // app has to be set up before the location is asked for.
    app();
    const fs::path folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    // Made again on each call, because a test further down removes the whole folder; a folder that
    // is already there is no error.
    fs::create_directories(folder);
    return folder;
}

std::string b64(const std::string& bytes) {
    // The commands take bytes as base64 text, since a JSON string cannot carry arbitrary bytes.
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The bytes a read answered, fetched as the page fetches them.
std::string fetched(const CommandResult& answer) {
    // EXPECT rather than ASSERT, as a function that returns a value cannot use ASSERT. The two
    // marker strings below then make the caller's comparison fail readably, and tell a refused
    // read from an answer that could not be fetched.
    EXPECT_TRUE(answer) << answer.error();
    return answer ? test_support::fetch_bytes(app(), *answer).value_or("<not fetched>")
                  : "<refused>";
}

}  // namespace

// 9 MiB in pieces of 4 MiB takes three writes, of 4, 4 and 1 MiB, so both full pieces and a short
// last one are covered in each direction.
TEST(FsService, NineMebibytesTravelInFourMebibytePiecesUnchanged) {
    const fs::path file = app_data() / "big.bin";
    fs::create_directories(file.parent_path());
    std::string data(9 * 1024 * 1024, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Random bytes
    // also show a piece that is lost, doubled or swapped, which a file of zeros would hide.
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());

    auto rid = call("plugin:fs|open",
                    {{"path", file.string()},
                     {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
    ASSERT_TRUE(rid) << rid.error();
    constexpr std::size_t kPiece = 4 * 1024 * 1024;
    // The offset runs through 0, 4194304 and 8388608. On the last round substr stops at the end of
    // the data and gives the remaining 1 MiB. No offset is sent: the open file keeps its own
    // position.
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        auto written =
            call("plugin:fs|write", {{"rid", *rid}, {"data", b64(data.substr(at, kPiece))}});
        ASSERT_TRUE(written) << written.error();
    }
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", *rid}}));
    EXPECT_EQ(fs::file_size(file), data.size());

    auto reader = call("plugin:fs|open", {{"path", file.string()}, {"options", {{"read", true}}}});
    ASSERT_TRUE(reader);
    std::string back;
    // The end of the file is told by a read that succeeds with size 0, not by an error, so one
    // read more than there are pieces is made.
    while (true) {
        auto piece = call("plugin:fs|read", {{"rid", *reader}, {"len", kPiece}});
        ASSERT_TRUE(piece) << piece.error();
        if ((*piece)["size"] == 0) break;
        back += fetched(piece);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(back == data);
    // The limit is on the length asked for, not on what is left: the reader already stands at the
    // end of the file, and one byte over 4 MiB is still refused.
    EXPECT_FALSE(call("plugin:fs|read", {{"rid", *reader}, {"len", kPiece + 1}}));
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", *reader}}));
    // A closed id is dead: using it again is an error that names the id, not a read from a file
    // that is still open.
    EXPECT_EQ(call("plugin:fs|read", {{"rid", *reader}, {"len", 1}}).error().message,
              "resource id " + std::to_string(reader->get<int>()) + " is invalid");
}

TEST(FsService, WholeFilesRoundTripBinaryAndText) {
    const fs::path file = app_data() / "bytes.bin";
    // The length is passed explicitly because the first byte is zero, where a plain C string would
    // end. The bytes 0xff and 0x80 are not valid UTF-8, so handling them as text on the way would
    // damage them.
    const std::string bytes("\0\xff\x80 text\n\r\x01", 10);
    ASSERT_TRUE(call("plugin:fs|write_file", {{"path", file.string()}, {"data", b64(bytes)}}));
    const auto answer = call("plugin:fs|read_file", {{"path", file.string()}});
    EXPECT_EQ(fetched(answer), bytes);
    // An answer is fetched once.
    EXPECT_EQ(test_support::fetch_bytes(app(), *answer), std::nullopt);
    ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file.string()}, {"data", "héllo"}}));
    EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", file.string()}}), "héllo");
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", file.string()}}), true);
    // The é takes two bytes in UTF-8, so five letters make 6 bytes. It also shows that the longer
    // binary content written before was replaced whole, with no tail left behind.
    EXPECT_EQ((*call("plugin:fs|stat", {{"path", file.string()}}))["size"], 6);
    ASSERT_TRUE(call("plugin:fs|remove", {{"path", file.string()}}));
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", file.string()}}), false);
}

TEST(FsService, PathsOutsideTheScopeAreRefusedAndNothingIsTouched) {
    const fs::path outside = test_support::home() / "outside.txt";
    // Starts inside the granted folder and climbs out again with "..", so a check of the path's
    // beginning alone would let it through. The error repeats the path as it was sent, dots
    // included.
    const fs::path sneaky = app_data() / ".." / ".." / "outside.txt";
    for (const fs::path& p : {outside, sneaky}) {
        auto written = call("plugin:fs|write_text_file", {{"path", p.string()}, {"data", "x"}});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, "forbidden path: " + p.string());
    }
    EXPECT_FALSE(fs::exists(outside));
    // From here on the file exists, so the refusals below come from the scope and not from a
    // missing file.
    std::ofstream(outside) << "secret";
    EXPECT_EQ(call("plugin:fs|read_file", {{"path", outside.string()}}).error().message,
              "forbidden path: " + outside.string());
    // The new path is inside the scope and only the old one is outside: both ends of a rename must
    // be allowed, or a page could pull a foreign file into its own folder and read it there.
    EXPECT_EQ(call("plugin:fs|rename",
                   {{"oldPath", outside.string()}, {"newPath", (app_data() / "got").string()}})
                  .error()
                  .message,
              "forbidden path: " + outside.string());
    EXPECT_TRUE(fs::exists(outside));
}

// Nothing a page sends may crash the host: every call below is answered with an error.
TEST(HostileCalls, AreAnsweredWithOneErrorEach) {
    const std::string inside = (app_data() / "h.txt").string();
    struct Case {
        const char* name;
        Json args;
        // Only the beginning of the message is compared, so a row can leave out the detail that
        // follows the argument's name.
        const char* error_starts;
    };
    // The rows go from missing and wrongly typed arguments, over values out of range, to unknown
    // commands. A path with a zero byte inside is refused, 1e300 fits no integer id, and 300 and
    // -1 are not bytes. An unknown name with a "|" part is answered by the ACL, while "plugin:fs"
    // without one is simply not found; the empty name leaves two spaces in its message.
    const Case cases[] = {
        {"plugin:fs|read_file", Json::object(),
         "invalid args `path` for command `plugin:fs|read_file`"},
        {"plugin:fs|read_file", {{"path", 5}}, "invalid args `path`"},
        {"plugin:fs|read_file", {{"path", Json::array({1, 2})}}, "invalid args `path`"},
        {"plugin:fs|read_file", {{"path", std::string("/tmp/a\0b", 8)}}, "forbidden path"},
        {"plugin:fs|write_file",
         {{"path", inside}, {"data", "***not base64***"}},
         "invalid args `data`"},
        {"plugin:fs|write_file",
         {{"path", inside}, {"data", "AA=="}, {"options", 3}},
         "invalid args `options`"},
        {"plugin:fs|read", {{"rid", 999999}, {"len", 1}}, "resource id 999999 is invalid"},
        {"plugin:fs|read", {{"rid", "1"}, {"len", 1}}, "invalid args `rid`"},
        {"plugin:fs|read", {{"rid", 1e300}, {"len", 1}}, "invalid args `rid`"},
        {"plugin:fs|read_dir", {{"path", "/"}}, "forbidden path: /"},
        {"plugin:fs|mkdir", {{"path", "../../etc"}}, "forbidden path"},
        {"plugin:resources|close", {{"rid", -1}}, "resource id -1 is invalid"},
        {"plugin:store|get", {{"rid", 77}, {"key", "x"}}, "resource id 77 is invalid"},
        {"plugin:store|load", {{"path", "../../escape.json"}}, "invalid store path"},
        {"plugin:store|load", {{"path", "/etc/passwd"}}, "invalid store path"},
        {"plugin:path|resolve_directory", {{"directory", "root"}}, "unknown directory: root"},
        {"plugin:midi|output_send",
         {{"id", "x"}, {"data", Json::array({300})}},
         "invalid args `data`"},
        {"plugin:midi|output_send",
         {{"id", "x"}, {"data", Json::array({-1})}},
         "invalid args `data`"},
        {"plugin:tw-share|share_file", Json::object(),
         "plugin:tw-share|share_file not allowed by ACL"},
        {"plugin:nope|x", Json::object(), "plugin:nope|x not allowed by ACL"},
        {"plugin:", Json::object(), "Command plugin: not found"},
        {"plugin:fs", Json::object(), "Command plugin:fs not found"},
        {"", Json::object(), "Command  not found"},
    };
    for (const Case& c : cases) {
        auto result = call(c.name, c.args);
        // An accepted call ends the test here, because reading error() below needs a result that
        // holds an error.
        ASSERT_FALSE(result) << c.name << " " << c.args.dump();
        EXPECT_TRUE(result.error().message.starts_with(c.error_starts))
            << c.name << ": " << result.error();
    }
    // A page of another origin, or another window, gets nothing at all.
    EXPECT_EQ(
        test_support::call(app(), "plugin:app|version", {}, "https://evil.test").error().message,
        "plugin:app|version not allowed on origin https://evil.test");
    // The origin is the app's own this time, so the window name "other" alone causes the refusal,
    // and the message differs from the one for a foreign origin.
    EXPECT_EQ(test_support::call(app(), "plugin:app|version", {},
                                 std::string(tw::config::kAppOrigin), "other")
                  .error()
                  .message,
              "plugin:app|version not allowed by ACL");
}

TEST(StoreService, KeepsValuesInItsFileAcrossReloads) {
    auto rid = call("plugin:store|load", {{"path", "preferences.dat"}});
    ASSERT_TRUE(rid) << rid.error();
    ASSERT_TRUE(
        call("plugin:store|set", {{"rid", *rid}, {"key", "theme"}, {"value", {{"dark", true}}}}));
    // A get answers a pair: the value, and whether the key exists. The second part tells a missing
    // key, [null, false], from one whose stored value is null.
    EXPECT_EQ(*call("plugin:store|get", {{"rid", *rid}, {"key", "theme"}}),
              Json::array({{{"dark", true}}, true}));
    EXPECT_EQ(*call("plugin:store|get", {{"rid", *rid}, {"key", "none"}}),
              Json::array({nullptr, false}));
    // No save command was sent: the file is already there after the set.
    EXPECT_TRUE(fs::exists(test_support::home() / "store/preferences.dat"));
    ASSERT_TRUE(call("plugin:store|reload", {{"rid", *rid}}));
    EXPECT_EQ(*call("plugin:store|length", {{"rid", *rid}}), 1);
    // Asking by path gives the id handed out by the load, not a second resource for the same file.
    EXPECT_EQ(*call("plugin:store|get_store", {{"path", "preferences.dat"}}), *rid);
}

TEST(FsService, OpenWithoutAModeIsRefusedRatherThanOpenedReadOnly) {
    const fs::path file = app_data() / "mode.bin";
    std::ofstream(file) << "abc";
    // None of the three names a mode: empty options, "create" alone, and a "read" that is present
    // but false. The file exists, so a missing file cannot be the cause.
    for (const Json& options : {Json::object(), Json{{"create", true}}, Json{{"read", false}}}) {
        const auto rid = call("plugin:fs|open", {{"path", file.string()}, {"options", options}});
        ASSERT_FALSE(rid) << options.dump();
        EXPECT_NE(rid.error().message.find("open for reading, writing or appending"),
                  std::string::npos)
            << rid.error();
    }
    // Leaving the options out altogether is refused too; there is no default mode.
    EXPECT_FALSE(call("plugin:fs|open", {{"path", file.string()}}));
    // The counterpart: the same file opens once a mode is given, so the refusals above were about
    // the mode alone.
    const auto reader =
        call("plugin:fs|open", {{"path", file.string()}, {"options", {{"read", true}}}});
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", *reader}}));
}

namespace {

// Picks `target` in the scripted save dialog, as the user would.
void pick_for_saving(const fs::path& target) {
    const fs::path script = test_support::home() / "save-answers.json";
    // The script is a list with one answer. The unnamed stream is destroyed at the end of this
    // statement, which flushes and closes the file before the dialog command can look at it.
    std::ofstream(script) << Json::array({{{"dialog", "save"}, {"path", target.string()}}}).dump();
    // Set only around this one call and removed right after it, so that no later dialog is
    // answered from an old script.
    setenv("TAMBLEWICK_SCRIPTED_DIALOGS", script.c_str(), 1);
    auto picked = call("plugin:dialog|save", {{"defaultPath", target.filename().string()}});
    unsetenv("TAMBLEWICK_SCRIPTED_DIALOGS");
    // An ASSERT in a helper leaves only the helper: the test is marked failed, but the calling
    // test runs on.
    ASSERT_TRUE(picked) << picked.error();
    ASSERT_EQ(*picked, target.string());
}

// What an open with "temporary" answers: the id to write and close with, and the path the host
// chose, which the page needs for the rename or removal.
struct Temporary {
    int rid = 0;
    fs::path path;
};

Temporary temporary_for(const fs::path& target) {
    auto opened =
        call("plugin:fs|open", {{"path", target.string()}, {"options", {{"temporary", true}}}});
    EXPECT_TRUE(opened) << opened.error();
    // A refused open has already failed the test; id 0 and an empty path go back so that the
    // caller does not read fields of an error.
    if (!opened) return {};
    return {(*opened)["rid"].get<int>(), (*opened)["path"].get<std::string>()};
}

std::string content(const fs::path& p) {
    // A file that is missing or cannot be opened reads as an empty string, so comparisons with
    // expected text fail instead of throwing.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A long save goes through a temporary the host makes beside the picked file, under a name
// only the host gives, and is renamed over the file once complete. Nothing else beside the
// picked file is granted: the user's own "<file>.partial" is neither read nor written.
TEST(FsService, AFilePickedForSavingIsWrittenThroughATemporaryTheHostMakes) {
    const fs::path folder = test_support::home() / "Music";
    fs::create_directories(folder);
    const fs::path target = folder / "stems.zip";
    // Stands where a guessable temporary name would fall. Its text is checked after the save and
    // again after the refused calls.
    const fs::path users = folder / "stems.zip.partial";
    std::ofstream(users) << "the user's own";
    pick_for_saving(target);

    const Temporary temp = temporary_for(target);
    EXPECT_EQ(temp.path.parent_path(), folder);
    EXPECT_TRUE(is_temporary_of(target, temp.path)) << temp.path;
    for (const char* piece : {"PK", "zip"})
        ASSERT_TRUE(call("plugin:fs|write", {{"rid", temp.rid}, {"data", b64(piece)}}));
    // The save's order is open, write, close, rename; until the rename the picked name does not
    // hold the new content.
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", temp.rid}}));
    ASSERT_TRUE(
        call("plugin:fs|rename", {{"oldPath", temp.path.string()}, {"newPath", target.string()}}));
    EXPECT_EQ(content(target), "PKzip");
    EXPECT_FALSE(fs::exists(temp.path));
    EXPECT_EQ(content(users), "the user's own");

    // Settled, the temporary's name is no longer the page's; nor ever was the user's twin.
    for (const fs::path& p : {temp.path, users, folder / "stems.zip.other"}) {
        auto refused = call("plugin:fs|write_text_file", {{"path", p.string()}, {"data", "x"}});
        ASSERT_FALSE(refused) << p;
        EXPECT_EQ(refused.error().message, "forbidden path: " + p.string());
    }
    // Removal is checked as well as writing, since deleting the user's file would be as bad as
    // overwriting it.
    EXPECT_FALSE(call("plugin:fs|remove", {{"path", users.string()}}));
    EXPECT_EQ(content(users), "the user's own");
}

// The temporary is noted in the write journal while the page may still write it: settled by
// its rename or removal, kept through a rename that fails (a folder in the target's place),
// and left for the next start's sweep by a kill part way, which removes it and nothing else.
TEST(FsService, ASavesTemporaryIsJournaledUntilItIsSettled) {
    const fs::path folder = test_support::home() / "Exports";
    const fs::path journal = test_support::home() / "cache" / "write-journal";
    fs::create_directories(folder);
    // Turns journaling on into a folder of this test's own, so the counts below start from zero;
    // the last line of the test takes it off again.
    use_write_journal(journal);
    const auto notes = [&] {
        std::size_t n = 0;
        // Each note is a regular file, so counting files counts unsettled temporaries; the bool
        // adds 0 or 1. The iterator throws when the folder is missing, so the first count is taken
        // after a temporary has been made.
        for (const auto& e : fs::directory_iterator(journal)) n += e.is_regular_file();
        return n;
    };
    // Writes five bytes and closes. Closing does not settle a temporary: its note stays until the
    // rename or the removal.
    const auto fill = [&](const Temporary& temp) {
        ASSERT_TRUE(call("plugin:fs|write", {{"rid", temp.rid}, {"data", b64("PKzip")}}));
        ASSERT_TRUE(call("plugin:resources|close", {{"rid", temp.rid}}));
    };

    const fs::path finished = folder / "finished.zip";
    pick_for_saving(finished);
    const Temporary done = temporary_for(finished);
    // The note is there before the first byte is written, so a kill at any later moment finds it.
    EXPECT_EQ(notes(), 1u);
    fill(done);
    ASSERT_TRUE(call("plugin:fs|rename",
                     {{"oldPath", done.path.string()}, {"newPath", finished.string()}}));
    EXPECT_EQ(notes(), 0u);

    // A folder in the way: no temporary is made for it...
    const fs::path blocked = folder / "blocked.zip";
    // Made before the pick, so the open itself meets a folder at the target's name and can refuse
    // at once.
    fs::create_directories(blocked);
    std::ofstream(folder / "blocked.zip.partial") << "mine";
    pick_for_saving(blocked);
    auto refused =
        call("plugin:fs|open", {{"path", blocked.string()}, {"options", {{"temporary", true}}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "failed to make a temporary file beside " + blocked.string() + ": Is a directory");
    // ...and one that came after the temporary fails the rename: the temporary stays the
    // page's to remove.
    fs::remove(blocked);
    // The empty folder is gone by now, so this open succeeds; the folder made next then blocks
    // only the rename.
    const Temporary stuck = temporary_for(blocked);
    fs::create_directories(blocked / "inside");
    fill(stuck);
    EXPECT_FALSE(call("plugin:fs|rename",
                      {{"oldPath", stuck.path.string()}, {"newPath", blocked.string()}}));
    // A failed rename settles nothing. Dropping the note here would leave a file on disk that no
    // later sweep could find.
    EXPECT_EQ(notes(), 1u);
    // Also shows that the page keeps its right to the temporary's name after the failed rename;
    // without it the page could not clean up.
    ASSERT_TRUE(call("plugin:fs|remove", {{"path", stuck.path.string()}}));
    EXPECT_EQ(notes(), 0u);
    EXPECT_EQ(content(folder / "blocked.zip.partial"), "mine");

    // Killed part way: the note stays; the next start removes the temporary and says so.
    const fs::path cut = folder / "cut.zip";
    pick_for_saving(cut);
    const Temporary left = temporary_for(cut);
    fill(left);
    std::ofstream(folder / "cut.zip.partial") << "mine too";
    EXPECT_EQ(notes(), 1u);
    // Called directly in place of a new start. The temporary is closed but neither renamed nor
    // removed, which is the state a kill would leave on disk.
    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    // One entry only: the finished and the blocked save were settled, so their notes are gone and
    // the sweep does not report them.
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].target, cut.string());
    EXPECT_EQ(swept[0].temporary, left.path.string());
    // The five bytes of "PKzip", so the report can say how much had been written before the cut.
    EXPECT_EQ(swept[0].bytes, 5u);
    // Picking a name and opening a temporary for it do not create the target itself.
    EXPECT_FALSE(swept[0].target_exists);
    EXPECT_FALSE(fs::exists(left.path));
    EXPECT_EQ(content(folder / "cut.zip.partial"), "mine too");
    EXPECT_EQ(content(folder / "blocked.zip.partial"), "mine");
    EXPECT_EQ(notes(), 0u);
    (void)take_interrupted_writes();
    // The journal folder is a setting of the whole process; an empty path clears it, so that later
    // tests leave no notes there.
    use_write_journal({});
}

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two folders with a file each, one inside the scope and one outside, that links point at.
struct LinkTargets {
    fs::path inside = app_data() / "link-target";
    fs::path outside = test_support::home() / "link-target-outside";
    // Rebuilds both folders from nothing, so a file lost in one test cannot fail the next. The
    // kept file lies one level down, where only a removal that goes through a link would reach it.
    LinkTargets() {
        for (const fs::path& folder : {inside, outside}) {
            fs::remove_all(folder);
            fs::create_directories(folder / "deep");
            std::ofstream(folder / "deep/kept.txt") << "kept";
        }
    }
    // Checks both folders each time, also when a case links to just one of them.
    void expect_intact() const {
        for (const fs::path& folder : {inside, outside})
            EXPECT_EQ(read_text(folder / "deep/kept.txt"), "kept") << folder;
    }
};

}  // namespace

// A remove acts on a link itself, wherever it points: the link goes and what it points at
// stays whole, also when the link lies in a folder removed with all it holds.
TEST(FsService, RemovingALinkRemovesTheLinkAndNeverWhatItPointsAt) {
    const LinkTargets targets;
    struct Case {
        const char* name;
        fs::path target;
        bool recursive;
    };
    // Links to folders run with and without "recursive": without it, a remove that followed the
    // link would meet a folder with content, and with it, one would empty the target. The last row
    // links to a single file.
    const Case cases[] = {
        {"to-inside", targets.inside, false},
        {"to-inside-all", targets.inside, true},
        {"to-outside", targets.outside, false},
        {"to-outside-all", targets.outside, true},
        {"to-inside-file", targets.inside / "deep/kept.txt", false},
    };
    for (const Case& c : cases) {
        const fs::path link = app_data() / c.name;
        // Clears a link left by an earlier run. The library's remove takes the link itself and is
        // content when nothing is there.
        fs::remove(link);
        fs::create_symlink(c.target, link);
        auto removed = call("plugin:fs|remove",
                            {{"path", link.string()}, {"options", {{"recursive", c.recursive}}}});
        EXPECT_TRUE(removed) << c.name << ": " << removed.error();
        // symlink_status looks at the link and not through it. A plain exists() would follow the
        // link and answer true for the target's sake if the link were still there.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link))) << c.name;
        targets.expect_intact();
    }

    // A folder holding links to both, one level down too: the folder goes, the targets stay.
    const fs::path tree = app_data() / "tree-with-links";
    fs::create_directories(tree / "sub");
    std::ofstream(tree / "sub/own.txt") << "own";
    // One link sits at the top and the other a level down, so the walk through the tree has to
    // stop at links at each depth, not just at the start.
    fs::create_directory_symlink(targets.inside, tree / "in");
    fs::create_directory_symlink(targets.outside, tree / "sub/out");
    ASSERT_TRUE(
        call("plugin:fs|remove", {{"path", tree.string()}, {"options", {{"recursive", true}}}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    targets.expect_intact();

    // What is not there: an error alone, nothing with `recursive`, as before.
    const fs::path missing = app_data() / "not-there";
    auto absent = call("plugin:fs|remove", {{"path", missing.string()}});
    ASSERT_FALSE(absent);
    // The kind is checked, not the text: a caller can tell "was not there" from other failures
    // without reading the message.
    EXPECT_EQ(absent.error().kind, ErrorKind::not_found);
    EXPECT_TRUE(
        call("plugin:fs|remove", {{"path", missing.string()}, {"options", {{"recursive", true}}}}));
    // A folder with content is kept without `recursive`.
    auto full = call("plugin:fs|remove", {{"path", targets.inside.string()}});
    // The folder holds "deep", so it is not empty and must be refused; the check after it makes
    // sure that nothing was removed before the refusal.
    EXPECT_FALSE(full);
    targets.expect_intact();
}

// A rename moves or replaces a link itself: the folder or file it points at stays put.
TEST(FsService, RenamingALinkMovesTheLinkAndNeverWhatItPointsAt) {
    const LinkTargets targets;
    const fs::path link = app_data() / "rename-link";
    const fs::path moved = app_data() / "rename-link-moved";
    // Both names are freed first, because creating a link fails when its name is taken.
    for (const fs::path& p : {link, moved}) fs::remove(p);
    fs::create_directory_symlink(targets.inside, link);
    ASSERT_TRUE(
        call("plugin:fs|rename", {{"oldPath", link.string()}, {"newPath", moved.string()}}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(moved)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    targets.expect_intact();

    // A new file renamed over a link to a kept file replaces the link, not that file.
    const fs::path over = app_data() / "rename-over-link";
    const fs::path fresh = app_data() / "rename-fresh.txt";
    fs::remove(over);
    fs::create_symlink(targets.inside / "deep/kept.txt", over);
    std::ofstream(fresh) << "fresh";
    ASSERT_TRUE(
        call("plugin:fs|rename", {{"oldPath", fresh.string()}, {"newPath", over.string()}}));
    // The name is now an ordinary file. Had the rename gone through the link, the name would still
    // be a link and kept.txt would read "fresh", which expect_intact() would catch.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(over)));
    EXPECT_EQ(read_text(over), "fresh");
    targets.expect_intact();
    fs::remove(moved);
    fs::remove(over);
}

// A link put at a temporary's name (by another program) is named as a link when the page
// settles the temporary, and nothing it points at is renamed or written.
TEST(FsService, ALinkAtATemporarysNameIsToldAsALink) {
    const fs::path folder = test_support::home() / "LinkedTemporary";
    fs::create_directories(folder);
    const fs::path target = folder / "mix.zip";
    const fs::path elsewhere = test_support::home() / "elsewhere.txt";
    std::ofstream(elsewhere) << "not the page's";
    pick_for_saving(target);
    const Temporary temp = temporary_for(target);
    // The page is done with the open file, so from here on it knows the temporary by its name
    // alone, and the swap below changes what that name stands for.
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", temp.rid}}));
    fs::remove(temp.path);
    fs::create_symlink(elsewhere, temp.path);
    const auto refused =
        call("plugin:fs|rename", {{"oldPath", temp.path.string()}, {"newPath", target.string()}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "failed to rename " + temp.path.string() +
                                           ": it is a symbolic link, and Tamblewick does not "
                                           "follow links here");
    // The refusal comes before any change: had the link been renamed, the picked file would now be
    // a link to a file the page was never given.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(content(elsewhere), "not the page's");
    // Removing is still allowed, as it acts on the link itself. The page can clear the name, and
    // the file behind the link keeps its text.
    ASSERT_TRUE(call("plugin:fs|remove", {{"path", temp.path.string()}}));
    EXPECT_EQ(content(elsewhere), "not the page's");
}

// A temporary is made only where its own folder is one the page may write into: never in the
// folder above a granted folder (a missing "$APPCACHE/stems" would put it in "$APPCACHE", a
// missing "$APPDATA" in the user's data folder), only beside files of a granted folder or one
// the user picked.
TEST(FsService, ATemporaryIsMadeOnlyWhereItsFolderIsGranted) {
    const BaseFolders& folders = app().paths().folders();
    // The target has to be missing: the case is a granted folder that does not exist, whose
    // temporary would land in the folder above it.
    fs::remove_all(folders.app_cache / "stems");
    fs::create_directories(folders.app_cache);
    fs::remove_all(folders.app_data);
    // The parent must exist, both for the listing below and so that a refusal cannot come from a
    // missing folder.
    fs::create_directories(folders.app_data.parent_path());
    fs::create_directories(folders.download);
    fs::create_directories(folders.document);
    const fs::path picked = test_support::home() / "Chosen" / "mix.zip";
    fs::create_directories(picked.parent_path());
    pick_for_saving(picked);
    struct Row {
        fs::path target;
        bool made;
    };
    // The first two targets are granted folders themselves, so their parent is not granted. The
    // next two lie inside granted folders, and the last is allowed through the pick alone.
    const Row rows[] = {
        {folders.app_cache / "stems", false},
        {folders.app_data, false},
        {folders.download / "export.wav", true},
        {folders.document / "notes.txt", true},
        {picked, true},
    };
    for (const Row& row : rows) {
        // Run on the spot, so the listing is taken just before the open and can be compared with
        // the one after a refusal.
        const auto before = [&] {
            std::vector<fs::path> names;
            for (const auto& e : fs::directory_iterator(row.target.parent_path()))
                names.push_back(e.path());
            return names;
        }();
        const auto opened = call(
            "plugin:fs|open", {{"path", row.target.string()}, {"options", {{"temporary", true}}}});
        EXPECT_EQ(opened.has_value(), row.made) << row.target;
        if (opened) {
            const fs::path made = (*opened)["path"].get<std::string>();
            EXPECT_EQ(made.parent_path(), row.target.parent_path());
            // Closed and removed by the path the host gave, so that the rows leave no temporaries
            // behind.
            ASSERT_TRUE(call("plugin:resources|close", {{"rid", (*opened)["rid"]}}));
            ASSERT_TRUE(call("plugin:fs|remove", {{"path", made.string()}}));
            continue;
        }
        // The message names the parent, not the target that was sent, because the parent is where
        // the temporary would have been made.
        EXPECT_EQ(opened.error().message,
                  "forbidden path: " + row.target.parent_path().string() +
                      " (a temporary is made only in a folder the page may write into)");
        EXPECT_EQ(opened.error().kind, ErrorKind::out_of_scope);
        std::vector<fs::path> after;
        for (const auto& e : fs::directory_iterator(row.target.parent_path()))
            after.push_back(e.path());
        // The error alone is not enough: equal counts show that no temporary was made first and
        // then left behind.
        EXPECT_EQ(after.size(), before.size())
            << "a temporary was left in " << row.target.parent_path();
    }
}
