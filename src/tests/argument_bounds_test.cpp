// Arguments far beyond what any command takes, sent over the page's bridge: each is refused
// before a command works with it, the refusal names its size but does not echo it, and the
// program's peak memory grows by no more than the bridge's own copies of the text. Memory is
// read from the kernel's count of the process's peak resident size, reset before each call.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <optional>
#include <string>

#include "bridge.h"
#include "shell_test_app.h"

using namespace tw;
using host::Json;

namespace {

struct Answer {
    bool ok = false;
    Json payload;
};

Answer raw_call(const std::string& name, const QString& args_json) {
    host::Bridge bridge(test_app(), "main", nullptr);
    bridge.set_page_origin_source([] { return QString::fromUtf8(config::kAppOrigin.data()); });
    std::optional<Answer> answer;
    QObject::connect(&bridge, &host::Bridge::reply, [&](int, bool ok, const QString& payload) {
        answer = Answer{ok, Json::parse(payload.toStdString())};
    });
    bridge.invoke(1, QString::fromStdString(name), args_json);
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer.value_or(Answer{false, "no answer"});
}

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    while (out.size() < bytes) out += piece;
    return out;
}

constexpr std::size_t kHuge = 4 * 1024 * 1024;

}  // namespace

TEST(ArgumentBounds, HugeArgumentsAreRefusedBeforeAnyWorkAndNeverEchoed) {
    test_app();
    const std::string deep = repeated("/x", kHuge);               // two million levels
    const std::string long_name = "/" + std::string(kHuge, 'a');  // one name of 4 MiB
    Json many = Json::array();
    for (int i = 0; i < 200'000; ++i) many.push_back("/a");
    struct Row {
        std::string what;
        std::string command;
        Json args;
        std::string refusal_starts;
    };
    const Row rows[] = {
        {"a path of two million levels",
         "plugin:fs|exists",
         {{"path", deep}},
         "invalid args `path` for command `plugin:fs|exists`: it is 4194304 bytes long"},
        {"one name of 4 MiB",
         "plugin:fs|read_text_file",
         {{"path", long_name}},
         "invalid args `path` for command `plugin:fs|read_text_file`: it is 4194305 bytes"},
        {"a rename's second path",
         "plugin:fs|rename",
         {{"oldPath", "/tmp/a"}, {"newPath", deep}},
         "invalid args `newPath` for command `plugin:fs|rename`: it is 4194304 bytes long"},
        {"the program's byte reader",
         "read_file_bytes",
         {{"path", deep}},
         "invalid args `path` for command `read_file_bytes`: it is 4194304 bytes long"},
        {"a stem's path",
         "stems_read_stem",
         {{"path", long_name}, {"offset", 0}, {"length", 1}},
         "invalid args `path` for command `stems_read_stem`"},
        {"a source given as a file URL",
         "stems_prepare_source",
         {{"sourcePath", "file://" + deep}},
         "invalid args `sourcePath` for command `stems_prepare_source`: it is 4194311 bytes"},
        {"a list of 200,000 paths",
         "get_audio_files_from_paths",
         {{"paths", many}},
         "invalid args `paths` for command `get_audio_files_from_paths`: it holds 200000 items"},
        {"a log line of 4 MiB",
         "plugin:log|log",
         {{"level", 1}, {"message", deep}},
         "invalid args `message` for command `plugin:log|log`: it is 4194304 bytes long"},
        {"a path of 300 short levels",
         "plugin:fs|stat",
         {{"path", repeated("/d", 600)}},
         "invalid args `path` for command `plugin:fs|stat`: folders nest at most 256 levels "
         "deep, and this path is 300 levels deep"},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromStdString(row.args.dump());
        const std::size_t before = reset_peak_resident();
        const Answer answer = raw_call(row.command, text);
        const std::size_t grown = peak_resident_bytes() - before;
        ASSERT_FALSE(answer.ok) << row.what;
        const std::string message = answer.payload.value("message", "");
        EXPECT_TRUE(message.starts_with(row.refusal_starts))
            << row.what << ": " << message.substr(0, 300);
        EXPECT_LT(message.size(), 400u) << row.what;
        EXPECT_EQ(answer.payload.value("kind", ""), "too-large") << row.what;
        // The bridge holds the text as the page's characters, as UTF-8 and as parsed JSON:
        // a few copies. Work on the argument itself would cost many times more.
        EXPECT_LT(grown, 8 * std::size_t(text.size()) + 16 * 1024 * 1024)
            << row.what << ": the peak grew by " << grown << " bytes";
    }
    // A command name of 4 MiB is not echoed either.
    const std::size_t before = reset_peak_resident();
    const Answer named = raw_call(std::string(kHuge, 'n'), "{}");
    EXPECT_LT(peak_resident_bytes() - before, 8 * kHuge + 16 * 1024 * 1024);
    ASSERT_FALSE(named.ok);
    EXPECT_LT(named.payload.value("message", "").size(), 400u);
}

// Arguments as large as real work needs still pass: a long but real path, a full piece.
TEST(ArgumentBounds, RealArgumentsPassTheirBounds) {
    test_app();
    const std::string path = "/tmp" + repeated("/" + std::string(199, 'f'), 4000).substr(0, 4000);
    const auto refused = call_command("plugin:fs|exists", {{"path", path}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.substr(0, 16), "forbidden path: ");
    // A refusal shows a long path cut, with its length.
    EXPECT_LT(refused.error().message.size(), 600u);
    EXPECT_NE(refused.error().message.find("… (4004 bytes)"), std::string::npos)
        << refused.error().message;
}
