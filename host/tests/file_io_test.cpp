// Regular-file opening, bounded reads and replacing writes, including writes cut short
// from outside the process, and the write journal that lets the next start sweep what a
// kill left.

#include "host/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "host/write_journal.h"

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

// The journal's tests: every write of the host notes its temporary there first.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

void write_note(const fs::path& journal, const std::string& name, const std::string& text) {
    std::ofstream(journal / name) << text;
}

// `folder`, made with its parents.
fs::path made(fs::path folder) {
    fs::create_directories(folder);
    return folder;
}

// The name the host gives its n-th note: sixteen hex digits and ".json".
std::string note_name(unsigned n) {
    char name[32];
    std::snprintf(name, sizeof name, "%016x.json", n);
    return name;
}

std::set<std::string> swept_temporaries(const std::vector<InterruptedWrite>& swept) {
    std::set<std::string> out;
    for (const InterruptedWrite& w : swept) out.insert(w.temporary);
    return out;
}

std::string note_of(const fs::path& target, const fs::path& temporary) {
    return nlohmann::json{{"target", target.string()}, {"temporary", temporary.string()}}.dump();
}

// No journal is left in use for the next test, whatever way this one ends.
struct JournalInUse {
    explicit JournalInUse(const fs::path& folder) { use_write_journal(folder); }
    ~JournalInUse() { use_write_journal({}); }
};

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
    EXPECT_EQ(read_regular_file(f.path / "link", 100).error(),
              "it is a symbolic link, and Tamblewick does not follow links here");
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

TEST(WriteJournal, TemporaryNamesAreTheHostsOwn) {
    const fs::path target = "/data/notes.json";
    EXPECT_EQ(temporary_beside(target, "a1B2c3"), "/data/.notes.json.tw-a1B2c3");
    EXPECT_TRUE(is_temporary_of(target, "/data/.notes.json.tw-a1B2c3"));
    EXPECT_FALSE(is_temporary_of(target, "/other/.notes.json.tw-a1B2c3"));
    EXPECT_FALSE(is_temporary_of(target, "/data/.notes.json.tw-a1B2"));
    EXPECT_FALSE(is_temporary_of(target, "/data/.notes.json.tw-a1B2c3d"));
    EXPECT_FALSE(is_temporary_of(target, "/data/.notes.json.tw-a1/2c3"));
    EXPECT_FALSE(is_temporary_of(target, "/data/.other.json.tw-a1B2c3"));
    EXPECT_FALSE(is_temporary_of(target, "/data/notes.json"));
}

// Whatever way a write ends by itself, it leaves no note behind.
TEST(WriteJournal, FinishedAndFailedWritesLeaveNoNote) {
    Folder f;
    const fs::path journal = f.path / "journal";
    JournalInUse in_use(journal);
    ASSERT_TRUE(write_file(f.path / "a.txt", "one", {}));
    ASSERT_TRUE(write_file(f.path / "a.txt", "two", {}));
    ASSERT_TRUE(tw::host::copy_file(GrantedPath::own(f.path / "a.txt"),
                                    GrantedPath::own(f.path / "b.txt")));
    EXPECT_FALSE(write_file(f.path / "a.txt", "x", {false, true, true}));  // must be new
    EXPECT_FALSE(write_file(f.path / "none" / "c.txt", "x", {}));          // no folder
    EXPECT_EQ(content_of(f.path / "b.txt"), "two");
    EXPECT_TRUE(entries(journal).empty());
    EXPECT_TRUE(sweep_write_journal().empty());
    // A journal folder removed during the run is made again by the next write.
    fs::remove_all(journal);
    ASSERT_TRUE(write_file(f.path / "a.txt", "three", {}));
    EXPECT_TRUE(fs::is_directory(journal));
    EXPECT_TRUE(entries(journal).empty());
}

// A writer killed part way leaves its temporary; the next start removes it, says which
// target it was for, and leaves the target whole.
TEST(WriteJournal, AKilledWritersTemporaryIsSweptAtTheNextStart) {
    Folder f;
    const fs::path journal = f.path / "journal";
    const fs::path target = f.path / "documents" / "killed.bin";
    fs::create_directories(target.parent_path());
    const std::string old_content(4 << 20, 'o');
    std::ofstream(target, std::ios::binary) << old_content;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_WRITE_JOURNAL", QString::fromStdString(journal.string()));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(FILE_WRITE_PROBE,
                {QString::fromStdString(target.string()), QString::number(64 << 20), "forever"});
    ASSERT_TRUE(probe.waitForStarted(10000));
    // Killed once a temporary is being filled beside the target.
    fs::path temporary;
    for (int i = 0; i < 10000 && temporary.empty(); ++i) {
        for (const fs::path& p : entries(target.parent_path()))
            if (is_temporary_of(target, p) && fs::file_size(p) > 0) temporary = p;
        if (temporary.empty()) ::usleep(1000);
    }
    ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    probe.waitForFinished(10000);
    ASSERT_FALSE(temporary.empty()) << "no write was under way";
    ASSERT_TRUE(fs::exists(temporary));
    const std::uintmax_t left = fs::file_size(temporary);
    const std::string kept = content_of(target);
    EXPECT_TRUE(kept == old_content || kept == std::string(64 << 20, 'n')) << kept.size();

    JournalInUse in_use(journal);
    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].target, target.string());
    EXPECT_EQ(swept[0].temporary, temporary.string());
    EXPECT_EQ(swept[0].bytes, left);
    EXPECT_TRUE(swept[0].target_exists);
    EXPECT_EQ(entries(target.parent_path()), std::vector<fs::path>{target});
    EXPECT_TRUE(entries(journal).empty());
    EXPECT_EQ(content_of(target), kept);
    // The page takes the report once.
    EXPECT_EQ(take_interrupted_writes().size(), 1u);
    EXPECT_TRUE(take_interrupted_writes().empty());
}

// A note names only what the host made: anything else it might name is left alone.
TEST(WriteJournal, TheSweepRemovesNothingButTheHostsTemporaries) {
    Folder f;
    const fs::path journal = f.path / "journal";
    const fs::path data = f.path / "data";
    const fs::path elsewhere = f.path / "elsewhere";
    fs::create_directories(journal);
    fs::create_directories(data);
    fs::create_directories(elsewhere);
    const fs::path target = data / "notes.json";
    const fs::path temporary = data / ".notes.json.tw-Ab12Cd";
    std::ofstream(temporary) << "half";
    std::ofstream(data / "keep.txt") << "mine";
    std::ofstream(elsewhere / ".notes.json.tw-Ab12Cd") << "other folder";
    std::ofstream(elsewhere / "secret") << "secret";
    fs::create_symlink(elsewhere / "secret", data / ".link.json.tw-Ab12Cd");
    fs::create_directory(data / ".dir.json.tw-Ab12Cd");
    struct Row {
        const char* what;
        std::string note;
    } rows[] = {
        {"a file that is no temporary", note_of(target, data / "keep.txt")},
        {"a temporary beside another folder", note_of(target, elsewhere / ".notes.json.tw-Ab12Cd")},
        {"a link named like a temporary",
         note_of(data / "link.json", data / ".link.json.tw-Ab12Cd")},
        {"a folder named like a temporary",
         note_of(data / "dir.json", data / ".dir.json.tw-Ab12Cd")},
        {"a relative target", note_of("notes.json", ".notes.json.tw-Ab12Cd")},
        {"a note cut short by the kill", R"({"target": ")" + target.string()},
        {"not an object", R"(["x"])"},
        {"the real temporary", note_of(target, temporary)},
    };
    int n = 0;
    for (const Row& row : rows) write_note(journal, note_name(n++), row.note);
    JournalInUse in_use(journal);
    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].temporary, temporary.string());
    EXPECT_FALSE(swept[0].target_exists);  // a new file that was never saved
    EXPECT_EQ(swept[0].bytes, 4u);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(content_of(data / "keep.txt"), "mine");
    EXPECT_EQ(content_of(elsewhere / ".notes.json.tw-Ab12Cd"), "other folder");
    EXPECT_EQ(content_of(elsewhere / "secret"), "secret");
    EXPECT_TRUE(fs::is_symlink(data / ".link.json.tw-Ab12Cd"));
    EXPECT_TRUE(fs::is_directory(data / ".dir.json.tw-Ab12Cd"));
    EXPECT_TRUE(entries(journal).empty());  // every note is settled, read or not
    (void)take_interrupted_writes();
}

// Earlier versions noted a save's "<file>.partial" twin: it goes only when its note shows the
// host made the file under that name; a note naming a user's own "take.wav.partial" (forged,
// or written with no record of the file) leaves it where it is.
TEST(WriteJournal, AnEarlierVersionsPartialTwinGoesOnlyWhenItsNoteProvesTheHostMadeIt) {
    Folder f;
    const fs::path journal = made(f.path / "journal");
    const fs::path music = made(f.path / "music");
    const fs::path take = music / "take.wav.partial";
    std::ofstream(take) << "the user's own";
    const fs::path other = music / "other.wav";
    std::ofstream(other) << "x";
    struct stat other_info {};
    ::stat(other.c_str(), &other_info);
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string forged[] = {
        // As the previous version wrote them: a name and the moment of the grant.
        nlohmann::json{{"partial", take.string()}, {"since", now_ms - 60'000}}.dump(),
        nlohmann::json{{"partial", take.string()}, {"identities", nlohmann::json::array()}}.dump(),
        nlohmann::json{{"partial", take.string()},
                       {"identities", {{other_info.st_dev, other_info.st_ino}}}}
            .dump(),
        nlohmann::json{{"partial", take.string()}, {"identities", "any"}}.dump(),
    };
    unsigned n = 0;
    for (const std::string& note : forged) write_note(journal, note_name(n++), note);
    // The twin an earlier version made, with its note recording the file, then killed.
    const fs::path ours = music / "mix.wav.partial";
    std::ofstream(ours) << "half";
    struct stat ours_info {};
    ::stat(ours.c_str(), &ours_info);
    write_note(journal, note_name(n++),
               nlohmann::json{
                   {"partial", ours.string()},
                   {"identities",
                    {{other_info.st_dev, other_info.st_ino}, {ours_info.st_dev, ours_info.st_ino}}}}
                   .dump());
    // Granted but never written: a file of the twin's name that was there stays.
    const fs::path before = music / "old.wav.partial";
    std::ofstream(before) << "there before";
    write_note(journal, note_name(n++),
               nlohmann::json{{"partial", before.string()}, {"identities", nlohmann::json::array()}}
                   .dump());

    JournalInUse in_use(journal);

    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].temporary, ours.string());
    EXPECT_EQ(swept[0].target, (music / "mix.wav").string());
    EXPECT_EQ(swept[0].bytes, 4u);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_EQ(content_of(take), "the user's own");
    EXPECT_EQ(content_of(before), "there before");
    EXPECT_EQ(content_of(other), "x");
    EXPECT_TRUE(entries(journal).empty());
    (void)take_interrupted_writes();
}

// A journal folder that is a link is refused: nothing in the folder it points at is read
// or removed, and no note is written there.
TEST(WriteJournal, ALinkedJournalFolderIsRefused) {
    Folder f;
    const fs::path elsewhere = made(f.path / "elsewhere");
    const fs::path data = made(f.path / "data");
    const fs::path temporary = data / ".notes.json.tw-Ab12Cd";
    std::ofstream(temporary) << "half";
    write_note(elsewhere, note_name(1), note_of(data / "notes.json", temporary));
    std::ofstream(elsewhere / "photo.jpg") << "jpeg";
    const fs::path journal = f.path / "journal";
    fs::create_symlink(elsewhere, journal);

    JournalInUse in_use(journal);
    EXPECT_TRUE(sweep_write_journal().empty());
    EXPECT_EQ(content_of(temporary), "half");
    EXPECT_EQ(content_of(elsewhere / "photo.jpg"), "jpeg");
    EXPECT_TRUE(fs::exists(elsewhere / note_name(1)));
    // Writes go ahead without notes.
    ASSERT_TRUE(write_file(data / "a.txt", "one", {}));
    EXPECT_EQ(content_of(data / "a.txt"), "one");
    EXPECT_EQ(entries(elsewhere).size(), 2u);
    EXPECT_TRUE(fs::is_symlink(journal));
    EXPECT_TRUE(take_interrupted_writes().empty());
    // The user is told once, by the start-up notice, what this means and what to do.
    const std::string refusal = take_journal_refusal();
    EXPECT_TRUE(
        refusal.starts_with("Tamblewick cannot keep its record of saves under way this "
                            "session: " +
                            journal.string() + " is not a folder of its own ("))
        << refusal;
    EXPECT_NE(refusal.find("Replace " + journal.string() + " with an ordinary folder"),
              std::string::npos);
    EXPECT_EQ(take_journal_refusal(), "");
}

// Entries that cannot be settled are passed over one by one: the notes around them are
// still settled and what they removed is reported; what is not a note of the host's stays.
TEST(WriteJournal, AnEntryThatCannotBeSettledDoesNotStopTheSweep) {
    Folder f;
    const fs::path journal = made(f.path / "journal");
    const fs::path data = made(f.path / "data");
    const fs::path first = data / ".a.json.tw-Aaaaaa";
    const fs::path last = data / ".z.json.tw-Zzzzzz";
    std::ofstream(first) << "a";
    std::ofstream(last) << "zz";
    std::ofstream(data / "secret") << "secret";
    write_note(journal, note_name(0x10), note_of(data / "a.json", first));
    fs::create_directory(journal / note_name(0x20));                     // a folder
    fs::create_symlink(data / "secret", journal / note_name(0x30));      // a link
    ASSERT_EQ(::mkfifo((journal / note_name(0x40)).c_str(), 0600), 0);   // would block a read
    write_note(journal, note_name(0x50), std::string(100 * 1024, ' '));  // larger than a note
    write_note(journal, note_name(0x60), "not json");
    write_note(journal, note_name(0x70), note_of(data / "z.json", last));
    write_note(journal, "readme.txt", note_of(data / "z.json", data / "secret"));

    JournalInUse in_use(journal);
    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    EXPECT_EQ(swept_temporaries(swept), (std::set<std::string>{first.string(), last.string()}));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(last));
    EXPECT_EQ(content_of(data / "secret"), "secret");
    EXPECT_EQ(swept_temporaries(take_interrupted_writes()), swept_temporaries(swept));
    // Notes that were read went, the unreadable one included; what is no note file of the
    // host's (not a regular file, larger than any note, or not named as one) is left.
    std::set<std::string> left;
    for (const fs::path& p : entries(journal)) left.insert(p.filename().string());
    EXPECT_EQ(left, (std::set<std::string>{note_name(0x20), note_name(0x30), note_name(0x40),
                                           note_name(0x50), "readme.txt"}));
}

// A remove goes as deep as folders may be made and no deeper: a tree of exactly that many
// levels below the removed folder goes whole, one level more is refused before anything goes.
TEST(RemovePath, GoesExactlyAsDeepAsFoldersNest) {
    Folder f;
    for (const int levels : {kMaxFolderDepth, kMaxFolderDepth + 1}) {
        const fs::path top = f.path / ("tree-" + std::to_string(levels));
        fs::path deep = top;
        for (int i = 0; i < levels; ++i) deep /= "d";
        fs::create_directories(deep);
        std::ofstream(deep / "last.txt") << "x";
        std::ofstream(top / "first.txt") << "x";
        EXPECT_EQ(*folder_height(GrantedPath::own(top), kMaxFolderDepth),
                  std::min(levels, kMaxFolderDepth + 1));
        const auto removed = remove_path(top, true);
        if (levels <= kMaxFolderDepth) {
            EXPECT_TRUE(removed) << removed.error();
            EXPECT_FALSE(fs::exists(top));
        } else {
            ASSERT_FALSE(removed);
            EXPECT_EQ(file_error_kind(removed.error()), tw::host::ErrorKind::too_large);
            EXPECT_TRUE(fs::exists(top / "first.txt"));
            EXPECT_TRUE(fs::exists(deep / "last.txt"));
        }
    }
}
