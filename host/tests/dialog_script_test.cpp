/*
 * Feeds take_scripted_answer JSON lists of prepared dialog answers and checks what it returns,
 * what stays queued and what is logged. The function is given only the script's path, the dialog
 * kind and the call, yet successive calls with one path get successive answers, so the calls in a
 * test depend on their order. Requests are logged one JSON object per line in a file beside the
 * script, named after it with .log added.
 */
#include "services/dialog_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

struct ScriptFile {
    fs::path path;
    explicit ScriptFile(const std::string& text) {
        // The name comes from the seed and the test's name, so two ScriptFiles in one test share a
        // path: the second overwrites the first, and whichever is destroyed first removes the file
        // for both.
        path =
            fs::temp_directory_path() /
            ("dialog-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
        std::ofstream(path) << text;
        // A log left by an earlier run would spoil the first line and the count that the test
        // reads back.
        fs::remove(log());
    }
    ~ScriptFile() {
        fs::remove(path);
        fs::remove(log());
    }
    fs::path log() const { return fs::path(path.string() + ".log"); }
    std::string read(const fs::path& p) const {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

CommandCall call(Json args = Json::object()) {
    // The dialog kind is passed to take_scripted_answer separately, so this name need not match
    // it.
    return CommandCall{.name = "plugin:dialog|x", .args = std::move(args)};
}

}  // namespace

TEST(DialogScript, AnswersInOrderAndRecordsEveryRequest) {
    ScriptFile f(R"([{"dialog":"save","path":"/tmp/a.wav"},
                    {"dialog":"open","paths":["/tmp/x","/tmp/y"]},
                    {"dialog":"open","path":"/tmp/one"},
                    {"dialog":"message","answer":true},
                    {"dialog":"save","cancel":true}])");
    EXPECT_EQ(take_scripted_answer(f.path, "save", call({{"defaultPath", "a.wav"}})).value(),
              "/tmp/a.wav");
    // With multiple set, the answer is an array; without it, as in the next open, it is a single
    // string.
    EXPECT_EQ(take_scripted_answer(f.path, "open", call({{"multiple", true}})).value(),
              Json::array({"/tmp/x", "/tmp/y"}));
    EXPECT_EQ(take_scripted_answer(f.path, "open", call()).value(), "/tmp/one");
    EXPECT_EQ(take_scripted_answer(f.path, "message", call()).value(), true);
    EXPECT_TRUE(take_scripted_answer(f.path, "save", call()).value().is_null());
    // The queue is used up: further dialogs are cancelled, never left waiting.
    EXPECT_TRUE(take_scripted_answer(f.path, "open", call()).value().is_null());
    // A cancelled message dialog answers false, where save and open answer null.
    EXPECT_EQ(take_scripted_answer(f.path, "message", call()).value(), false);

    std::istringstream lines(f.read(f.log()));
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(Json::parse(first), (Json{{"dialog", "save"}, {"args", {{"defaultPath", "a.wav"}}}}));
    int count = 1;
    for (std::string line; std::getline(lines, line);) ++count;
    // Five answers were scripted but seven calls made: the two that found the queue empty are
    // logged too. The count starts at 1 for the line already read.
    EXPECT_EQ(count, 7);
}

TEST(DialogScript, AMismatchedOrBrokenAnswerIsAnErrorAndStaysQueued) {
    ScriptFile f(R"([{"dialog":"save","path":"/tmp/a.wav"}])");
    const auto wrong = take_scripted_answer(f.path, "open", call());
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("\"save\""), std::string::npos);
    // The refused open did not use up the save answer, so the matching call still gets it.
    EXPECT_EQ(take_scripted_answer(f.path, "save", call()).value(), "/tmp/a.wav");

    struct Case {
        const char* script;
        const char* kind;
        const char* error_part;
    };
    for (const Case& c :
         {Case{"{\"not\":\"a list\"}", "save", "not a JSON array"},
          Case{"[{\"dialog\":\"save\"}]", "save", "malformed"},
          Case{"[{\"dialog\":\"open\",\"paths\":[\"/a\",\"/b\"]}]", "open", "needs one path"}}) {
        ScriptFile bad(c.script);
        const auto answer = take_scripted_answer(bad.path, c.kind, call());
        ASSERT_FALSE(answer) << c.script;
        EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << answer.error();
    }
}

TEST(DialogScript, OnlyTheEnvironmentTurnsItOn) {
    unsetenv(kDialogScriptVariable);
    EXPECT_FALSE(dialog_script_from_environment());
    setenv(kDialogScriptVariable, "", 1);
    EXPECT_FALSE(dialog_script_from_environment());
    // The last argument lets setenv replace a value; with 0, the empty one set above would stay.
    setenv(kDialogScriptVariable, "/tmp/answers.json", 1);
    EXPECT_EQ(dialog_script_from_environment(), fs::path("/tmp/answers.json"));
    // The environment belongs to the whole process, so a value left here would reach tests that
    // run later.
    unsetenv(kDialogScriptVariable);
}
