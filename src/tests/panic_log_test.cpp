/*
 * Checks the panic log from the wording of one message up to a whole record left by a panicking
 * thread. Most tests pass the log functions a file in a temporary folder, and the run name given
 * to read or clear decides which records count as earlier ones. The last two tests work through
 * the environment instead: APPDATA steers where the log lies, so they set it and unset it before
 * they end.
 */
#include "panic_log.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "panic.h"
#include "shell_test_app.h"

using namespace tw::app;
namespace fs = std::filesystem;

namespace {

// The tail repeats what panic_log_path() puts below APPDATA, so a test that points APPDATA at this
// folder finds its records through file(). Only the outer folder exists at first; a test that
// writes the file itself must create the parent.
struct LogFolder : tw::TempFolder {
    fs::path file() const { return path / "Velloran" / "tw-panics.jsonl"; }
};

// Parsing is strict here: a line that is not JSON throws and fails the test, where
// read_panic_records would pass over it. A missing file gives an empty list.
std::vector<nlohmann::ordered_json> lines_of(const fs::path& file) {
    std::vector<nlohmann::ordered_json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(nlohmann::ordered_json::parse(line));
    return out;
}

}  // namespace

TEST(PanicMessage, CutsToAThousandCharactersThenHidesTheHomeFolder) {
    const std::string long_text(1500, 'x');
    EXPECT_EQ(panic_message(long_text, {}), std::string(1000, 'x'));
    // Characters, not bytes: 1,200 two-byte characters keep 1,000 of them.
    std::string wide;
    for (int i = 0; i < 1200; ++i) wide += "é";
    EXPECT_EQ(panic_message(wide, {}).size(), 2000u);
    // A home folder that the cut leaves only in part stays as it is.
    const std::string home = "/home/someone";
    // 995 letters and the 13 characters of the home folder make 1,008, so the cut leaves only
    // "/home", which no longer matches. Replacing before cutting would have ended the text in "~"
    // instead.
    const std::string cut_home = std::string(995, 'a') + home;
    EXPECT_EQ(panic_message(cut_home, {home, std::nullopt}), std::string(995, 'a') + "/home");
    EXPECT_EQ(panic_message("at /home/someone/a and /home/someone/b", {home, std::nullopt}),
              "at ~/a and ~/b");
    // USERPROFILE alone works; one-character and empty values never replace.
    EXPECT_EQ(panic_message("C:/Users/me/x", {std::nullopt, "C:/Users/me"}), "~/x");
    // Taking "/" as a home folder would turn this into "~a~b".
    EXPECT_EQ(panic_message("/a/b", {"/", ""}), "/a/b");
    EXPECT_EQ(panic_message("ab\xff", {"\xff\xfe", std::nullopt}), "ab\xff");  // not valid UTF-8
}

TEST(PanicLog, WritesCompactRecordsUntilTheFileHoldsMoreThan64KiB) {
    LogFolder folder;
    append_panic_record(folder.file(), "one", "main", 42, "0123456789abcdef");
    std::ifstream in(folder.file());
    std::string line;
    std::getline(in, line);
    // Compared as text, so the order of the keys and the absence of spaces are part of the format.
    EXPECT_EQ(line, R"({"message":"one","thread":"main","ts":42,"run":"0123456789abcdef"})");

    // Exactly 65,536 bytes still takes one more record; 65,600 takes none.
    for (const std::uintmax_t size : {std::uintmax_t{65'536}, std::uintmax_t{65'600}}) {
        fs::resize_file(folder.file(), 0);
        // The line break counts towards the size, hence size - 1 letters. The temporary stream
        // closes at the end of the statement, so the bytes are in the file before the append looks
        // at its size.
        std::ofstream(folder.file(), std::ios::binary) << std::string(size - 1, 'z') << '\n';
        append_panic_record(folder.file(), "more", "main", 1, "r");
        const bool grew = fs::file_size(folder.file()) > size;
        // The limit applies to the size before the append, so a file can end up past 64 KiB by its
        // last record.
        EXPECT_EQ(grew, size == 65'536) << size;
    }
}

TEST(PanicLog, ReadsTheLastTenValidLinesOldestFirst) {
    LogFolder folder;
    fs::create_directories(folder.file().parent_path());
    std::ofstream out(folder.file());
    for (int i = 1; i <= 12; ++i) {
        // Twelve valid records less the oldest two leave 3 to 12. The text line and the empty line
        // after the fifth must not use up places among the ten, and the carriage return must not
        // spoil a record.
        out << R"({"message":"m)" << i << R"(","thread":"main","ts":)" << i << "}\r\n";
        if (i == 5) out << "plain text\n\n";
    }
    out.close();
    auto records = read_panic_records(folder.file(), this_run());
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 10u);
    EXPECT_EQ((*records)[0]["ts"], 3);
    EXPECT_EQ((*records)[9]["ts"], 12);
}

TEST(PanicLog, ClearingAMissingFileIsFine) {
    LogFolder folder;
    EXPECT_TRUE(clear_panic_records(folder.file(), this_run()));
    EXPECT_EQ(*read_panic_records(folder.file(), this_run()), nlohmann::ordered_json::array());
}

// A run reports the panics of the runs before it, never its own as theirs, and clearing
// after the report loses none: this run's records wait for the next run.
TEST(PanicLog, ARunReportsAndClearsOnlyThePanicsOfEarlierRuns) {
    LogFolder folder;
    fs::create_directories(folder.file().parent_path());
    std::ofstream(folder.file()) << R"({"message":"before runs were named","thread":"main","ts":1})"
                                 << "\n"
                                 << R"({"message":"earlier","thread":"main","ts":2,"run":"e"})"
                                 << "\n"
                                 << R"({"message":"ours","thread":"main","ts":3,"run":"now"})"
                                 << "\n"
                                 << "7\nnot json\n";
    append_panic_record(folder.file(), "ours too", "worker", 4, "now");
    const auto records = read_panic_records(folder.file(), "now");
    ASSERT_TRUE(records);
    // A record without a run counts as an earlier one, and the run is left out of what is
    // reported. The bare 7 is valid JSON and is kept although it is no object; "not json" is
    // dropped.
    EXPECT_EQ(*records, nlohmann::ordered_json::parse(
                            R"([{"message":"before runs were named","thread":"main","ts":1},
                                {"message":"earlier","thread":"main","ts":2}, 7])"));

    ASSERT_TRUE(clear_panic_records(folder.file(), "now"));
    // This alone would also hold if the clear had removed everything, since a run never sees its
    // own records; the read as "next" shows that they survived.
    EXPECT_EQ(*read_panic_records(folder.file(), "now"), nlohmann::ordered_json::array());
    // The next run finds this run's two, in order, and its clear leaves no file.
    const auto next = read_panic_records(folder.file(), "next");
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 2u);
    EXPECT_EQ((*next)[0]["message"], "ours");
    EXPECT_EQ((*next)[1]["message"], "ours too");
    EXPECT_EQ((*next)[1]["thread"], "worker");
    ASSERT_TRUE(clear_panic_records(folder.file(), "next"));
    EXPECT_FALSE(fs::exists(folder.file()));
}

TEST(PanicLog, PathNeedsARoamingFolder) {
    const char* saved_home = std::getenv("HOME");
    // Copied before the unsetenv calls, which may invalidate the pointer getenv returned.
    const std::string home = saved_home ? saved_home : "";
    unsetenv("APPDATA");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(panic_log_path().error(), "APPDATA not set");
    setenv("HOME", home.c_str(), 1);
    setenv("APPDATA", "/tmp/roaming", 1);
    // HOME is set again by now, so this also shows that APPDATA comes before it.
    EXPECT_EQ(*panic_log_path(), fs::path("/tmp/roaming/Velloran/tw-panics.jsonl"));
    unsetenv("APPDATA");
}

TEST(RecordPanic, NamesTheThreadAndStampsTheTime) {
    LogFolder folder;
    setenv("APPDATA", folder.path.c_str(), 1);
    install_panic_hook();
    // Whole seconds, so the stamp must be whole too: 100.7 would exceed an upper reading of 100.
    const auto seconds_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = seconds_now();
    record_panic("panicked at a.cpp:1:2:\non main");
    const auto after = seconds_now();
    // Each thread is joined before the next one starts, which fixes the order of the records that
    // the indexes below rely on.
    std::thread([] { record_panic("panicked at a.cpp:3:4:\non an unnamed thread"); }).join();
    std::thread([] {
        pthread_setname_np(pthread_self(), "worker");
        record_panic("panicked at a.cpp:5:6");
    }).join();
    const auto records = lines_of(folder.file());
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) EXPECT_EQ(record["run"], this_run());
    EXPECT_EQ(records[0]["thread"], "main");
    EXPECT_EQ(records[0]["message"], "panicked at a.cpp:1:2:\non main");
    // On Linux a new thread inherits its creator's name; the record must not pass that off as the
    // thread's own.
    EXPECT_EQ(records[1]["thread"], "unnamed");
    EXPECT_EQ(records[2]["thread"], "worker");
    // Stamped between the two readings of the clock around the record.
    EXPECT_GE(records[0]["ts"].get<double>(), double(before));
    EXPECT_LE(records[0]["ts"].get<double>(), double(after));
    unsetenv("APPDATA");
}
