// Every way a command fails answers its kind beside its text, through the real
// dispatcher and services, so the page can decide by kind and show the text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <type_traits>

#include "../stems/stems_commands.h"
#include "known_folders.h"
#include "shell_test_app.h"
#include "stem_engine/install_check.hpp"
#include "stem_engine/model_commands.hpp"

using namespace tw;
using host::CommandResult;
using host::ErrorKind;
using host::Json;
namespace fs = std::filesystem;

namespace {

fs::path app_data() {
    test_app();
    const fs::path folder = host::platform::standard_folders().app_data / "error-kinds";
    fs::create_directories(folder);
    return folder;
}

}  // namespace

TEST(ErrorKinds, EveryFailurePathAnswersItsKind) {
    const fs::path folder = app_data();
    const fs::path missing = folder / "missing.wav";
    const fs::path file = folder / "present.txt";
    std::ofstream(file) << "x";
    const fs::path full = folder / "full";
    fs::create_directories(full / "inside");
    const fs::path big = folder / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(4 * 1024 * 1024);
        out.put('\0');
    }
    struct Row {
        const char* fault;
        const char* name;
        Json args;
        ErrorKind kind;
        const char* text_starts;
        std::string origin = std::string(config::kAppOrigin);
    };
    const Row rows[] = {
        {"an unknown command", "nope", Json::object(), ErrorKind::not_found,
         "Command nope not found"},
        {"a service command outside the grant", "plugin:app|nope", Json::object(),
         ErrorKind::out_of_scope, "plugin:app|nope not allowed by ACL"},
        {"a call from another origin",
         "report_startup_phase",
         {{"phase", "x"}},
         ErrorKind::out_of_scope,
         "report_startup_phase not allowed on origin",
         "https://elsewhere.example"},
        {"a missing argument", "report_startup_phase", Json::object(), ErrorKind::malformed,
         "invalid args `phase`"},
        {"an argument of the wrong type",
         "plugin:fs|read_file",
         {{"path", 3}},
         ErrorKind::malformed,
         "invalid args `path`"},
        {"a path outside the file scope",
         "read_file_bytes",
         {{"path", "/etc/passwd"}},
         ErrorKind::out_of_scope,
         "forbidden path: /etc/passwd"},
        {"a file-system path outside the scope",
         "plugin:fs|read_file",
         {{"path", "/etc/passwd"}},
         ErrorKind::out_of_scope,
         "forbidden path"},
        {"a missing file read whole",
         "read_file_bytes",
         {{"path", missing.string()}},
         ErrorKind::not_found,
         "Failed to read file"},
        {"a file above the whole-read limit",
         "read_file_bytes",
         {{"path", big.string()}},
         ErrorKind::too_large,
         "Failed to read file"},
        {"a missing file through the file system",
         "plugin:fs|read_file",
         {{"path", missing.string()}},
         ErrorKind::not_found,
         "failed to open file at path"},
        {"metadata of a missing file",
         "plugin:fs|stat",
         {{"path", missing.string()}},
         ErrorKind::not_found,
         "failed to get metadata of"},
        {"removing a missing file",
         "plugin:fs|remove",
         {{"path", missing.string()}},
         ErrorKind::not_found,
         "failed to remove"},
        {"listing a missing folder",
         "plugin:fs|read_dir",
         {{"path", missing.string()}},
         ErrorKind::not_found,
         "failed to read directory"},
        {"a file renamed onto a folder",
         "plugin:fs|rename",
         {{"oldPath", file.string()}, {"newPath", full.string()}},
         ErrorKind::io,
         "failed to rename"},
        {"removing a folder that is not empty",
         "plugin:fs|remove",
         {{"path", full.string()}},
         ErrorKind::io,
         "failed to remove"},
        {"a window that does not exist",
         "plugin:window|show",
         {{"label", "no-such-window"}},
         ErrorKind::not_found,
         "window not found"},
        {"a file id the file system does not hold",
         "plugin:fs|read",
         {{"rid", 987654}, {"len", 4}},
         ErrorKind::not_found,
         "resource id 987654 is invalid"},
        {"a store name that leaves the store folder",
         "plugin:store|load",
         {{"path", "../settings.json"}},
         ErrorKind::out_of_scope,
         "invalid store path: ../settings.json"},
        {"a stem job id the engine cannot name",
         "stems_cancel",
         {{"jobId", "a b"}},
         ErrorKind::malformed,
         "Invalid job id 'a b'"},
        {"a source location of another system",
         "stems_prepare_source",
         {{"sourcePath", "content://media/1"}},
         ErrorKind::malformed,
         "Unsupported file location"},
        // A pack command's refusals keep the stem service's kind: the page tells them apart
        // for its figures by kind, never by the words.
        {"a pack import of a file that is no pack",
         "stems_import_model",
         {{"sourcePath", file.string()}},
         ErrorKind::not_found,
         "This file isn't a splitter pack I can read. Choose the pack file itself: "},
        {"a pack import of a missing file",
         "stems_import_model",
         {{"sourcePath", missing.string()}},
         ErrorKind::io,
         "The selected file could not be read"},
    };
    for (const Row& row : rows) {
        const CommandResult r = call_command(row.name, row.args, row.origin);
        ASSERT_FALSE(r) << row.fault << ": answered " << r->dump();
        EXPECT_EQ(r.error().kind, row.kind) << row.fault << ": " << r.error();
        EXPECT_TRUE(r.error().message.starts_with(row.text_starts))
            << row.fault << ": " << r.error();
    }
    fs::remove_all(folder);
}

TEST(ErrorKinds, AStoppedSeparationIsCancelled) {
    // An id cancelled before its job starts is refused once the job would start.
    const fs::path song = app_data() / "song.wav";
    std::ofstream(song) << "RIFF";
    ASSERT_TRUE(call_command("stems_cancel", {{"jobId", "kinds-early"}}));
    const CommandResult r =
        call_command("stems_separate", {{"sourcePath", song.string()}, {"jobId", "kinds-early"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::cancelled);
    EXPECT_EQ(r.error().message, "cancelled");
}

TEST(ErrorKinds, ASeparationWithoutAnyPackIsNotFound) {
    const fs::path song = app_data() / "no-pack.wav";
    std::ofstream(song) << "RIFF";
    const CommandResult r =
        call_command("stems_separate", {{"sourcePath", song.string()}, {"jobId", "kinds-no-pack"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::not_found) << r.error();
    EXPECT_EQ(r.error().message, "No splitter pack is installed.");
}

// A job's refusal keeps the engine's kind: audio too long to split is too-large whatever its
// words, so the page offers no second try; a stopped job is cancelled and one refused for
// another busy, both ended by the page without a message; the words alone name nothing.
TEST(ErrorKinds, ASeparationRefusalKeepsTheEnginesKind) {
    namespace se = stem_engine;
    const std::string too_long =
        "This audio is 1 h long, and at most 15 min of audio can be split at once. Select a "
        "part of up to 15 min, or cut the file into shorter parts first.";
    const struct {
        se::JobError error;
        ErrorKind kind;
    } rows[] = {
        {{se::JobErrorKind::too_long, too_long}, ErrorKind::too_large},
        {{se::JobErrorKind::too_long, "The selection is 20 min long"}, ErrorKind::too_large},
        {{se::JobErrorKind::failed, too_long}, ErrorKind::failed},
        {se::job_cancelled(), ErrorKind::cancelled},
        {se::job_busy(), ErrorKind::busy},
        {{se::JobErrorKind::no_pack, std::string(se::kNoSplitterPackText)}, ErrorKind::not_found},
        {se::job_failed("Failed to decode audio"), ErrorKind::failed},
        // A failure that only reads like one of them is a failure: its text is shown.
        {se::job_failed("cancelled"), ErrorKind::failed},
        {se::job_failed("busy"), ErrorKind::failed},
        {se::job_failed(std::string(se::kNoSplitterPackText)), ErrorKind::failed},
        // What the engine answered: a refused argument, a stem file not written and an
        // exception of no known type each have a kind of the page's; a weight file that does
        // not load, and an input not read or an exception (one status), are plain failures.
        {{se::JobErrorKind::engine_arguments, "invalid arguments"}, ErrorKind::malformed},
        {{se::JobErrorKind::model_load, "failed to load model"}, ErrorKind::failed},
        {{se::JobErrorKind::engine_input, "exception: std::bad_alloc"}, ErrorKind::failed},
        {{se::JobErrorKind::engine_output, "failed to write stem output"}, ErrorKind::io},
        {{se::JobErrorKind::engine_unknown, "unknown error"}, ErrorKind::internal},
    };
    for (const auto& row : rows) {
        const host::CommandError answered = app::separation_failure(row.error);
        EXPECT_EQ(answered.kind, row.kind) << row.error;
        EXPECT_EQ(answered.message, row.error.text);
    }
}

TEST(ErrorKinds, ThePageReceivesTheKindByName) {
    const Json payload =
        host::error_payload(host::CommandError(ErrorKind::out_of_scope, "forbidden path: /x"));
    EXPECT_EQ(payload, (Json{{"kind", "out-of-scope"}, {"message", "forbidden path: /x"}}));
    // Every kind has its own name; a text alone is no error: each site says what failed.
    const ErrorKind kinds[] = {
        ErrorKind::failed,       ErrorKind::cancelled, ErrorKind::busy,      ErrorKind::not_found,
        ErrorKind::out_of_scope, ErrorKind::malformed, ErrorKind::too_large, ErrorKind::io,
        ErrorKind::unavailable,  ErrorKind::internal};
    std::set<std::string_view> names;
    for (const ErrorKind kind : kinds) names.insert(host::error_kind_name(kind));
    EXPECT_EQ(names.size(), std::size(kinds));
    static_assert(!std::is_convertible_v<std::string, host::CommandError>);
    static_assert(!std::is_convertible_v<const char*, host::CommandError>);
    static_assert(!std::is_constructible_v<host::CommandError, std::string>);
}

// What a refusal is, is its kind: no text becomes a refusal of any kind by itself, and no
// caller can decide by comparing a refusal with a text.
template <class Error>
constexpr bool compares_with_text = requires(const Error& error, std::string_view text) {
    error == text;
};

TEST(ErrorKinds, NoTextStandsForARefusal) {
    namespace se = stem_engine;
    static_assert(!std::is_convertible_v<std::string, se::JobError>);
    static_assert(!std::is_convertible_v<const char*, se::JobError>);
    static_assert(!std::is_constructible_v<se::JobError, std::string>);
    static_assert(!std::is_constructible_v<se::JobError, std::string_view>);
    static_assert(!std::is_convertible_v<std::string, se::ModelError>);
    static_assert(!std::is_constructible_v<se::ModelError, const char*>);
    static_assert(!compares_with_text<se::JobError>);
    static_assert(!compares_with_text<se::ModelError>);
    static_assert(!compares_with_text<host::CommandError>);
    // A refusal none of a set's kinds names says so.
    EXPECT_EQ(se::job_failed("x").kind, se::JobErrorKind::failed);
    EXPECT_EQ(se::model_failed("x").kind, se::ModelErrorKind::failed);
}
