/*
 * Sends commands by name with JSON arguments through the shared test app's dispatcher and checks
 * the reply: its value on success, its exact or leading text on refusal. Two helpers turn the
 * asynchronous reply into a return value by blocking on a promise, so a test reads the same
 * whether the command ran inline or on a worker. Many tests use real files in the app data folder,
 * which the file scope admits. The app and that folder are shared within the process, so job ids
 * and file names must not clash; the broken catalogue gets a process of its own.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "../stems/stems_commands.h"
#include "host/app.h"
#include "host/services.h"
#include "panic.h"
#include "panic_log.h"
#include "shell_test_app.h"

using namespace tw;
using host::CommandCall;
using host::CommandResult;
using host::Json;

namespace {

// Inline commands answer at once, file work from a worker thread: wait either way.
CommandResult call(std::string name, Json args = Json::object(),
                   std::string origin = std::string(config::kAppOrigin)) {
    // The reply callback shares ownership of the promise, so the promise lives until the callback
    // is gone, whichever thread runs it. The callback must run exactly once: a second set_value
    // would throw.
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    CommandCall c{std::move(name), std::move(args), std::move(origin), "main"};
    test_app().dispatch(
        c, host::Reply([answer](CommandResult r) { answer->set_value(std::move(r)); }));
    // This blocks without a timeout and without running Qt's event loop. A command whose reply
    // needs the calling thread to process events would hang here.
    return future.get();
}

}  // namespace

// Names match exactly: a different case or a trailing blank makes an unknown command, and the
// refusal repeats the name as it was sent.
TEST(Dispatcher, UnknownNamesAreRefusedAsNotFound) {
    for (const char* name : {"nope", "Report_Startup_Phase", "STEMS_CANCEL", "process_file "}) {
        auto r = call(name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().message, std::string("Command ") + name + " not found");
    }
    // Service commands outside the grant never reach a service.
    for (const char* name : {"plugin:nope|x", "plugin:app|nope"}) {
        // A name with the plugin prefix gets the access refusal instead of "not found", both for a
        // service that does not exist and for an unknown command of a service that does.
        EXPECT_EQ(call(name).error().message, std::string(name) + " not allowed by ACL");
    }
}

TEST(Dispatcher, StartupReportsAreAcknowledgedWithNull) {
    for (const char* phase : {"main.started", "react.committed", "migration.settled"}) {
        auto r = call("report_startup_phase", {{"phase", phase}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->is_null());
    }
    // An argument the command does not know is ignored and does not cause a refusal.
    EXPECT_TRUE(call("report_startup_hazards_settled", {{"ignored", 1}}));
    auto recovery = call("take_recovery_report");
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(recovery->is_null());
}

TEST(Dispatcher, MissingOrMistypedArgumentNamesTheKeyAndCommand) {
    // An absent key and a number where text is expected must both give an error that names the
    // key. Only that part is matched, because the rest of the text depends on which of the two
    // went wrong.
    for (Json args : {Json::object(), Json{{"phase", 3}}}) {
        auto r = call("report_startup_phase", args);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("invalid args `phase` for command `report_startup_phase`"),
                  std::string::npos)
            << r.error();
    }
}

TEST(Dispatcher, AppServiceAnswersTheConfiguredVersion) {
    auto r = call("plugin:app|version");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "1.6.0");
    EXPECT_EQ(*call("plugin:app|name"), "Tamblewick");
}

TEST(Dispatcher, CallsFromAnyOtherOriginAreRefused) {
    // The test above makes this same call from the app's own origin and succeeds, so the origin
    // alone decides the refusal here.
    auto r = call("plugin:app|version", Json::object(), "https://evil.example");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("not allowed"), std::string::npos);
}

namespace {

std::filesystem::path app_data() {
    // Qt derives this folder from the running application's names, so the shared app is fetched
    // before the path is asked for.
    test_app();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

}  // namespace

// Every command of the table with a good call and its error texts.
TEST(Dispatcher, CommandTableAnswersAndErrors) {
    // An empty result means the call must fail with the given prefix. A command that succeeds with
    // null is written as Json(nullptr), which is a present value and so takes the success branch.
    struct Case {
        const char* name;
        Json args;
        std::optional<Json> result;     // expected result, when it succeeds
        const char* error_starts = "";  // expected error prefix, when it fails
    };
    // This path lies outside the file scope, so the scope refuses it before a read is tried. That
    // is why the row expects "forbidden path" and not a read error.
    const std::string missing = "/definitely/not/here.txt";
    const Case cases[] = {
        {"process_file", {{"filepath", "/x.wav"}}, Json("Hello from native!")},
        {"process_file", Json::object(), std::nullopt,
         "invalid args `filepath` for command `process_file`"},
        {"read_file_bytes", Json::object(), std::nullopt,
         "invalid args `path` for command `read_file_bytes`"},
        {"read_file_bytes",
         {{"path", missing}},
         std::nullopt,
         "forbidden path: /definitely/not/here.txt"},
        {"tray_update_lang", {{"lang", "de"}}, Json(nullptr)},
        {"tray_update_lang",
         {{"lang", 1}},
         std::nullopt,
         "invalid args `lang` for command `tray_update_lang`"},
        {"open_microphone_settings", Json::object(), std::nullopt,
         "Failed to open microphone settings: "},
        {"get_audio_files_from_paths", {{"paths", Json::array()}}, Json::array()},
        {"get_audio_files_from_paths",
         {{"paths", "x"}},
         std::nullopt,
         "invalid args `paths` for command `get_audio_files_from_paths`"},
        {"report_startup_hazards_settled", Json::object(), Json(nullptr)},
        {"take_recovery_report", {{"x", 1}}, Json(nullptr)},
        {"take_interrupted_writes", Json::object(), Json::array()},
        {"stems_cancel_model_download", Json::object(), std::nullopt,
         "invalid args `downloadId` for command `stems_cancel_model_download`"},
    };
    for (const Case& c : cases) {
        auto r = call(c.name, c.args);
        if (c.result) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(*r, *c.result) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            // Only the start is compared, since some errors end in details from the system, such
            // as the reason the microphone settings did not open.
            EXPECT_TRUE(r.error().message.starts_with(c.error_starts))
                << c.name << ": " << r.error();
        }
    }
}

std::string fetched(const Json& answer) {
    return fetched_bytes(answer);
}

// Task commands answer from a worker thread: wait for the reply.
CommandResult call_and_wait(std::string name, Json args) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    CommandCall c{std::move(name), std::move(args), std::string(config::kAppOrigin), "main"};
    test_app().dispatch(
        c, host::Reply([answer](CommandResult r) { answer->set_value(std::move(r)); }));
    // Taking the future after the dispatch is fine: a worker that has already replied left its
    // result in the promise's shared state, and get returns it at once.
    return answer->get_future().get();
}

TEST(Dispatcher, StemsCommandsReachTheStemService) {
    // Inline on the calling thread.
    EXPECT_EQ(call("stems_cancel", {{"jobId", "a b"}}).error().message, "Invalid job id 'a b'");
    EXPECT_EQ(call("stems_clear_job", {{"jobId", "a.b"}}).error().message, "Invalid job id 'a.b'");
    // Cancelling an id that no job has used yet succeeds. The last stems_separate call of this
    // test relies on it, so this line must stay ahead of that one and the id must not be used in
    // between.
    EXPECT_TRUE(call("stems_cancel", {{"jobId", "early"}})->is_null());
    EXPECT_TRUE(call("stems_cancel_model_download", {{"downloadId", "d"}})->is_null());
    // As tasks; arguments are decoded in order with the host's argument error.
    EXPECT_EQ(
        call_and_wait("stems_separate", {{"jobId", "j"}}).error().message,
        "invalid args `sourcePath` for command `stems_separate`: missing required key sourcePath");
    // The source path and job id decode, so decoding gets as far as the negative thread count. The
    // answer concerns the argument and not the file, so bad arguments are reported before the path
    // is looked at.
    EXPECT_TRUE(
        call_and_wait("stems_separate", {{"sourcePath", "/a.wav"}, {"jobId", "j"}, {"threads", -1}})
            .error()
            .message.starts_with("invalid args `threads` for command `stems_separate`"));
    EXPECT_EQ(call_and_wait("stems_separate", {{"sourcePath", "content://x"}, {"jobId", "j"}})
                  .error()
                  .message,
              "Unsupported file location: content://x");
    // The id cancelled above is remembered: its job is refused once it would start.
    const auto song = app_data() / "song.wav";
    std::filesystem::create_directories(song.parent_path());
    // Four bytes are no playable song, yet the expected answer is "cancelled": the remembered
    // cancellation wins before the content can fail the job.
    std::ofstream(song) << "RIFF";
    EXPECT_EQ(call_and_wait("stems_separate", {{"sourcePath", song.string()}, {"jobId", "early"}})
                  .error()
                  .message,
              "cancelled");
    // A source that does not exist is still described, not refused: its name comes from the path
    // and its duration is null.
    const std::string absent = (app_data() / "no-such-song.flac").string();
    auto probed = call_and_wait("stems_prepare_source", {{"sourcePath", absent}});
    ASSERT_TRUE(probed) << probed.error();
    // The record keeps its keys in the order they were declared.
    EXPECT_EQ(probed->dump(), (Json{{"path", absent},
                                    {"name", "no-such-song.flac"},
                                    {"durationSeconds", nullptr},
                                    {"staged", false}})
                                  .dump());
}

// The results view reads stems through these two: a stem's layout and peaks, and pieces of
// its bytes, only inside the page's file scope.
TEST(Dispatcher, StemFileCommandsReadPeaksAndPiecesWithinTheFileScope) {
    const auto stem = app_data() / "stems" / "job" / "target_0_drums.wav";
    std::filesystem::create_directories(stem.parent_path());
    // The lengths are given because the literals contain zero bytes, which would otherwise end
    // them early. The pieces make 16 + 20 + 12 = 48 bytes, of which the last 4 are samples,
    // starting at offset 44.
    std::string bytes = std::string("RIFF\x2c\x00\x00\x00WAVEfmt ", 16) +
                        std::string(
                            "\x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00"
                            "\x88\x58\x01\x00\x02\x00\x10\x00",
                            20) +
                        std::string("data\x04\x00\x00\x00\x00\xc0\x00\x20", 12);
    std::ofstream(stem, std::ios::binary) << bytes;

    auto peaks = call_and_wait("stems_stem_peaks", {{"path", stem.string()}, {"columns", 2}});
    ASSERT_TRUE(peaks) << peaks.error();
    // The data holds two 16-bit samples, -16384 and 8192, which divided by 32768 give -0.5 and
    // 0.25. With two columns each gets one sample, and each pair is the lowest and highest value
    // with zero included, hence [-0.5,0.0] and [0.0,0.25].
    EXPECT_EQ((*peaks)["peaks"].dump(), "[[-0.5,0.0],[0.0,0.25]]");
    EXPECT_EQ((*peaks)["data"].dump(), R"({"offset":44,"bytes":4})");
    EXPECT_EQ((*peaks)["fmt"]["bitsPerSample"], 16);

    // Only 4 bytes remain after offset 44, so asking for 100 gives a short piece and no error.
    auto piece = call_and_wait("stems_read_stem",
                               {{"path", stem.string()}, {"offset", 44}, {"length", 100}});
    ASSERT_TRUE(piece) << piece.error();
    EXPECT_EQ(fetched(*piece), bytes.substr(44));

    // The size rows go one past each limit: 8193 columns against 8192, and 4194305 bytes against
    // 4194304. The last row is a missing file inside the scope, so it passes the scope check and
    // fails in the read.
    struct Refused {
        const char* name;
        Json args;
        std::string error_starts;
    } refused[] = {
        {"stems_stem_peaks",
         {{"path", "/etc/passwd"}, {"columns", 2}},
         "forbidden path: /etc/passwd"},
        {"stems_read_stem",
         {{"path", "/etc/passwd"}, {"offset", 0}, {"length", 4}},
         "forbidden path: /etc/passwd"},
        {"stems_stem_peaks",
         {{"path", stem.string()}, {"columns", 8193}},
         "invalid args `columns` for command `stems_stem_peaks`: at most 8192"},
        {"stems_read_stem",
         {{"path", stem.string()}, {"offset", 0}, {"length", 4 * 1024 * 1024 + 1}},
         "invalid args `length` for command `stems_read_stem`: at most 4194304"},
        {"stems_read_stem",
         {{"path", stem.string()}, {"offset", -1}, {"length", 4}},
         "invalid args `offset` for command `stems_read_stem`"},
        {"stems_stem_peaks",
         {{"path", (app_data() / "stems" / "gone.wav").string()}, {"columns", 2}},
         "Failed to read file '" + (app_data() / "stems" / "gone.wav").string() + "': "},
    };
    for (const Refused& r : refused) {
        auto answer = call_and_wait(r.name, r.args);
        ASSERT_FALSE(answer) << r.name << " " << r.args.dump();
        EXPECT_TRUE(answer.error().message.starts_with(r.error_starts))
            << r.name << ": " << answer.error();
    }
}

// A catalogue is read once per process, so the broken one is read in a process of its
// own: the child reports what it found on its error output and exits 0 when all held.
TEST(StemsCatalogueDefect, IsAnsweredAndRecordedInThePanicLogAndTheSessionLog) {
    // This style starts the test binary afresh for the child. A plain fork would inherit a
    // catalogue read by an earlier test, and would copy only the calling thread, not the app's
    // workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment, panic hook and logger are set before the first stems command, because that
    // command reads the catalogue. The changes stay in the child, so nothing is restored
    // afterwards. The printed line shows which of the three checks failed.
    EXPECT_EXIT(
        {
            TempFolder folder;
            const auto catalogue = folder.path / "catalogue.json";
            std::ofstream(catalogue) << R"({"models": [{"id": "x", "format": "ONNX"}]})";
            setenv("TAMBLEWICK_STEMS_CATALOGUE", catalogue.c_str(), 1);
            setenv("APPDATA", folder.path.c_str(), 1);
            app::install_panic_hook();
            host::install_logger(test_logger());
            const auto answer = call_and_wait("stems_model_status", Json::object());
            const std::string expected =
                "catalogue file named by TAMBLEWICK_STEMS_CATALOGUE must parse: unknown variant "
                "`ONNX`, expected `ggml` or `onnx`";
            std::ifstream panics(folder.path / "Velloran" / "tw-panics.jsonl");
            std::string record;
            std::getline(panics, record);
            std::ifstream session(test_logger()->current_file());
            const std::string log((std::istreambuf_iterator<char>(session)),
                                  std::istreambuf_iterator<char>());
            const bool answered =
                !answer && answer.error().message.starts_with("Stems command failed: " + expected);
            const bool in_panic_log =
                !record.empty() &&
                Json::parse(record).value("message", "").find(expected) != std::string::npos;
            const bool in_session_log =
                log.find("[app_lib][ERROR] PANIC: panicked at ") != std::string::npos &&
                log.find(expected) != std::string::npos;
            std::fprintf(stderr, "answered=%d panic_log=%d session_log=%d\n", answered,
                         in_panic_log, in_session_log);
            std::exit(answered && in_panic_log && in_session_log ? 0 : 1);
        },
        testing::ExitedWithCode(0), "answered=1 panic_log=1 session_log=1");
}

TEST(Dispatcher, ReadFileBytesAnswersEveryByteOfAFileInScope) {
    const auto file = app_data() / "bytes.bin";
    std::filesystem::create_directories(file.parent_path());
    // All 256 values, including zero and bytes that are not valid UTF-8, would expose any step
    // that treats the content as text.
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    std::ofstream(file, std::ios::binary).write(every_byte.data(), 256);
    auto r = call("read_file_bytes", {{"path", file.string()}});
    ASSERT_TRUE(r) << r.error();
    // A byte answer the page fetches, as the file service answers bytes.
    EXPECT_EQ(fetched(*r), every_byte);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call. The explicit length is needed because the first byte is zero.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write("\x00\xff\x7f", 3);
    EXPECT_EQ(fetched(*call("read_file_bytes", {{"path", file.string()}})),
              std::string("\x00\xff\x7f", 3));
    // A folder inside the scope passes the scope check, so the error comes from the read itself.
    const auto folder = app_data() / "a-folder";
    std::filesystem::create_directories(folder);
    auto failed = call("read_file_bytes", {{"path", folder.string()}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().message.starts_with("Failed to read file '" + folder.string() + "': "))
        << failed.error();
}

TEST(Dispatcher, PanicCommandsReadAndClearTheLog) {
    TempFolder appdata;
    // The panic commands find their log under APPDATA, so pointing it at a temporary folder keeps
    // real records out of the test.
    setenv("APPDATA", appdata.path.c_str(), 1);
    EXPECT_EQ(*call("read_native_panics"), Json::array());
    EXPECT_EQ(*call("clear_native_panics"), Json(nullptr));  // no file is fine
    const auto log = appdata.path / "Velloran" / "tw-panics.jsonl";
    app::append_panic_record(log, "boom", "main", 5, "an-earlier-run");
    EXPECT_EQ(*call("read_native_panics"),
              Json::parse(R"([{"message":"boom","thread":"main","ts":5}])"));
    EXPECT_EQ(*call("clear_native_panics"), Json(nullptr));
    // With no record of this run to keep, clearing removes the file itself.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(*call("read_native_panics"), Json::array());
    // A panic of this run is neither reported as an earlier run's nor cleared with them.
    app::append_panic_record(log, "boom again", "main", 6, "an-earlier-run");
    app::append_panic_record(log, "ours", "main", 7, app::this_run());
    EXPECT_EQ(*call("read_native_panics"),
              Json::parse(R"([{"message":"boom again","thread":"main","ts":6}])"));
    EXPECT_EQ(*call("clear_native_panics"), Json(nullptr));
    EXPECT_EQ(*call("read_native_panics"), Json::array());
    // The empty list above cannot tell a hidden record from a deleted one. Reading the file under
    // another run's id shows that this run's record survived the clearing.
    const auto kept = app::read_panic_records(log, "the-next-run");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Json::parse(R"([{"message":"ours","thread":"main","ts":7}])"));
    unsetenv("APPDATA");
}
