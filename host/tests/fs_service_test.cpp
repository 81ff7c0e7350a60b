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
    return test_support::service_app();
}

CommandResult call(std::string name, Json args = Json::object()) {
    return test_support::call(app(), std::move(name), std::move(args));
}

fs::path app_data() {
    app();
    const fs::path folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    fs::create_directories(folder);
    return folder;
}

std::string b64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string unb64(const Json& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text.get<std::string>())).toStdString();
}

}  // namespace

TEST(FsService, NineMebibytesTravelInFourMebibytePiecesUnchanged) {
    const fs::path file = app_data() / "big.bin";
    fs::create_directories(file.parent_path());
    std::string data(9 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());

    auto rid = call("plugin:fs|open",
                    {{"path", file.string()},
                     {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
    ASSERT_TRUE(rid) << rid.error();
    constexpr std::size_t kPiece = 4 * 1024 * 1024;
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
    while (true) {
        auto piece = call("plugin:fs|read", {{"rid", *reader}, {"len", kPiece}});
        ASSERT_TRUE(piece) << piece.error();
        if ((*piece)["nread"] == 0) break;
        back += unb64((*piece)["data"]);
    }
    EXPECT_TRUE(back == data);
    EXPECT_FALSE(call("plugin:fs|read", {{"rid", *reader}, {"len", kPiece + 1}}));
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", *reader}}));
    EXPECT_EQ(call("plugin:fs|read", {{"rid", *reader}, {"len", 1}}).error(),
              "resource id " + std::to_string(reader->get<int>()) + " is invalid");
}

TEST(FsService, WholeFilesRoundTripBinaryAndText) {
    const fs::path file = app_data() / "bytes.bin";
    const std::string bytes("\0\xff\x80 text\n\r\x01", 10);
    ASSERT_TRUE(call("plugin:fs|write_file", {{"path", file.string()}, {"data", b64(bytes)}}));
    EXPECT_EQ(unb64(*call("plugin:fs|read_file", {{"path", file.string()}})), bytes);
    ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file.string()}, {"data", "héllo"}}));
    EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", file.string()}}), "héllo");
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", file.string()}}), true);
    EXPECT_EQ((*call("plugin:fs|stat", {{"path", file.string()}}))["size"], 6);
    ASSERT_TRUE(call("plugin:fs|remove", {{"path", file.string()}}));
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", file.string()}}), false);
}

TEST(FsService, PathsOutsideTheScopeAreRefusedAndNothingIsTouched) {
    const fs::path outside = test_support::home() / "outside.txt";
    const fs::path sneaky = app_data() / ".." / ".." / "outside.txt";
    for (const fs::path& p : {outside, sneaky}) {
        auto written = call("plugin:fs|write_text_file", {{"path", p.string()}, {"data", "x"}});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "forbidden path: " + p.string());
    }
    EXPECT_FALSE(fs::exists(outside));
    std::ofstream(outside) << "secret";
    EXPECT_EQ(call("plugin:fs|read_file", {{"path", outside.string()}}).error(),
              "forbidden path: " + outside.string());
    EXPECT_EQ(call("plugin:fs|rename",
                   {{"oldPath", outside.string()}, {"newPath", (app_data() / "got").string()}})
                  .error(),
              "forbidden path: " + outside.string());
    EXPECT_TRUE(fs::exists(outside));
}

// Nothing a page sends may crash the host: every call below is answered with an error.
TEST(HostileCalls, AreAnsweredWithOneErrorEach) {
    const std::string inside = (app_data() / "h.txt").string();
    struct Case {
        const char* name;
        Json args;
        const char* error_starts;
    };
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
        ASSERT_FALSE(result) << c.name << " " << c.args.dump();
        EXPECT_TRUE(result.error().message.starts_with(c.error_starts))
            << c.name << ": " << result.error();
    }
    // A page of another origin, or another window, gets nothing at all.
    EXPECT_EQ(test_support::call(app(), "plugin:app|version", {}, "https://evil.test").error(),
              "plugin:app|version not allowed on origin https://evil.test");
    EXPECT_EQ(test_support::call(app(), "plugin:app|version", {},
                                 std::string(tw::config::kAppOrigin), "other")
                  .error(),
              "plugin:app|version not allowed by ACL");
}

TEST(StoreService, KeepsValuesInItsFileAcrossReloads) {
    auto rid = call("plugin:store|load", {{"path", "preferences.dat"}});
    ASSERT_TRUE(rid) << rid.error();
    ASSERT_TRUE(
        call("plugin:store|set", {{"rid", *rid}, {"key", "theme"}, {"value", {{"dark", true}}}}));
    EXPECT_EQ(*call("plugin:store|get", {{"rid", *rid}, {"key", "theme"}}),
              Json::array({{{"dark", true}}, true}));
    EXPECT_EQ(*call("plugin:store|get", {{"rid", *rid}, {"key", "none"}}),
              Json::array({nullptr, false}));
    EXPECT_TRUE(fs::exists(test_support::home() / "store/preferences.dat"));
    ASSERT_TRUE(call("plugin:store|reload", {{"rid", *rid}}));
    EXPECT_EQ(*call("plugin:store|length", {{"rid", *rid}}), 1);
    EXPECT_EQ(*call("plugin:store|get_store", {{"path", "preferences.dat"}}), *rid);
}

TEST(FsService, OpenWithoutAModeIsRefusedRatherThanOpenedReadOnly) {
    const fs::path file = app_data() / "mode.bin";
    std::ofstream(file) << "abc";
    for (const Json& options : {Json::object(), Json{{"create", true}}, Json{{"read", false}}}) {
        const auto rid = call("plugin:fs|open", {{"path", file.string()}, {"options", options}});
        ASSERT_FALSE(rid) << options.dump();
        EXPECT_NE(rid.error().message.find("open for reading, writing or appending"),
                  std::string::npos)
            << rid.error();
    }
    EXPECT_FALSE(call("plugin:fs|open", {{"path", file.string()}}));
    const auto reader =
        call("plugin:fs|open", {{"path", file.string()}, {"options", {{"read", true}}}});
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", *reader}}));
}

// A file picked for saving brings its partial twin into the scope and nothing else beside it,
// so an export can be written there and renamed over the chosen file.
TEST(FsService, AFilePickedForSavingMayBeWrittenThroughItsPartialTwin) {
    const fs::path folder = test_support::home() / "Music";
    fs::create_directories(folder);
    const fs::path target = folder / "stems.zip";
    const fs::path partial = folder / "stems.zip.partial";
    const fs::path script = test_support::home() / "save-answers.json";
    std::ofstream(script) << R"([{"dialog":"save","path":")" << target.string() << R"("}])";
    setenv("TAMBLEWICK_SCRIPTED_DIALOGS", script.c_str(), 1);
    auto picked = call("plugin:dialog|save", {{"defaultPath", "stems.zip"}});
    unsetenv("TAMBLEWICK_SCRIPTED_DIALOGS");
    ASSERT_TRUE(picked) << picked.error();
    ASSERT_EQ(*picked, target.string());

    for (const char* piece : {"PK", "zip"}) {
        auto written =
            call("plugin:fs|write_file", {{"path", partial.string()},
                                          {"data", b64(piece)},
                                          {"options", {{"append", true}, {"create", true}}}});
        ASSERT_TRUE(written) << written.error();
    }
    ASSERT_TRUE(
        call("plugin:fs|rename", {{"oldPath", partial.string()}, {"newPath", target.string()}}));
    EXPECT_FALSE(fs::exists(partial));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PKzip");

    const fs::path other = folder / "stems.zip.other";
    auto refused = call("plugin:fs|write_text_file", {{"path", other.string()}, {"data", "x"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "forbidden path: " + other.string());
}

// The twin of an export is noted in the write journal while the export may still write it:
// settled by its rename or removal, and left for the next start's sweep by a kill part way.
TEST(FsService, AnExportsPartialTwinIsJournaledUntilItIsSettled) {
    const fs::path folder = test_support::home() / "Exports";
    const fs::path journal = test_support::home() / "cache" / "write-journal";
    fs::create_directories(folder);
    use_write_journal(journal);
    const auto notes = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(journal)) n += e.is_regular_file();
        return n;
    };
    const fs::path script = test_support::home() / "export-answers.json";
    const auto pick = [&](const fs::path& target) {
        std::ofstream(script) << R"([{"dialog":"save","path":")" << target.string() << R"("}])";
        setenv("TAMBLEWICK_SCRIPTED_DIALOGS", script.c_str(), 1);
        auto picked = call("plugin:dialog|save", {{"defaultPath", target.filename().string()}});
        unsetenv("TAMBLEWICK_SCRIPTED_DIALOGS");
        ASSERT_TRUE(picked) << picked.error();
    };
    const auto write_partial = [&](const fs::path& target) {
        ASSERT_TRUE(call("plugin:fs|write_file",
                         {{"path", target.string() + ".partial"}, {"data", b64("PKzip")}}));
    };

    const fs::path finished = folder / "finished.zip";
    pick(finished);
    EXPECT_EQ(notes(), 1u);
    write_partial(finished);
    ASSERT_TRUE(call("plugin:fs|rename", {{"oldPath", finished.string() + ".partial"},
                                          {"newPath", finished.string()}}));
    EXPECT_EQ(notes(), 0u);

    const fs::path given_up = folder / "given-up.zip";
    pick(given_up);
    write_partial(given_up);
    ASSERT_TRUE(call("plugin:fs|remove", {{"path", given_up.string() + ".partial"}}));
    EXPECT_EQ(notes(), 0u);

    // Killed part way: the note stays; the next start removes the twin and says what it was.
    const fs::path cut = folder / "cut.zip";
    pick(cut);
    write_partial(cut);
    // A file of the twin's name that was there before the pick and never written stays.
    const fs::path untouched = folder / "old.zip";
    std::ofstream(untouched.string() + ".partial") << "mine";
    fs::last_write_time(untouched.string() + ".partial",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    pick(untouched);
    EXPECT_EQ(notes(), 2u);
    const std::vector<InterruptedWrite> swept = sweep_write_journal();
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].target, cut.string());
    EXPECT_EQ(swept[0].temporary, cut.string() + ".partial");
    EXPECT_EQ(swept[0].bytes, 5u);
    EXPECT_FALSE(swept[0].target_exists);
    EXPECT_FALSE(fs::exists(cut.string() + ".partial"));
    EXPECT_TRUE(fs::exists(untouched.string() + ".partial"));
    EXPECT_EQ(notes(), 0u);
    (void)take_interrupted_writes();
    use_write_journal({});
}
