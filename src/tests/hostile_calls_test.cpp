// Calls a hostile page could make, through the real bridge, dispatcher and services:
// each is refused or answered safely, promptly, and leaves the program working.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "bridge.h"
#include "known_folders.h"
#include "shell_test_app.h"

using namespace tw;
using host::CommandCall;
using host::CommandResult;
using host::Json;
namespace fs = std::filesystem;

namespace {

// Answers on any thread are waited for while the main loop keeps running.
CommandResult call(std::string name, Json args = Json::object()) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    CommandCall c{std::move(name), std::move(args), std::string(config::kAppOrigin), "main"};
    test_app().dispatch(
        c, host::Reply([answer](CommandResult r) { answer->set_value(std::move(r)); }));
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// What the page receives for one raw call over the web channel.
std::pair<bool, Json> raw_call(const std::string& name, const std::string& args_json) {
    host::Bridge bridge(test_app(), "main", nullptr);
    bridge.set_page_origin_source([] { return QString::fromUtf8(config::kAppOrigin.data()); });
    std::optional<std::pair<bool, Json>> answer;
    QObject::connect(&bridge, &host::Bridge::reply, [&](int, bool ok, const QString& payload) {
        answer = {ok, Json::parse(payload.toStdString())};
    });
    bridge.invoke(1, QString::fromStdString(name), QString::fromStdString(args_json));
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer.value_or(std::pair{false, Json("no answer")});
}

fs::path app_data() {
    test_app();
    const fs::path folder = host::platform::standard_folders().app_data;
    fs::create_directories(folder);
    return folder;
}

std::string error_of(const CommandResult& r) {
    return r ? "answered " + r->dump() : r.error().message;
}

// "[" * depth then "]" * depth.
std::string nested_array(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

struct Fifo {
    fs::path path;
    explicit Fifo(fs::path p) : path(std::move(p)) {
        fs::remove(path);
        ::mkfifo(path.c_str(), 0600);
    }
    ~Fifo() { fs::remove(path); }
};

}  // namespace

// One row per way a page could reach outside its files or pin the program, each
// answered within a few seconds with the expected refusal.
TEST(HostileCalls, PathsOutsideTheScopeAndSpecialFilesAreRefused) {
    TempFolder outside;
    fs::create_directories(outside.path / "inner");
    std::ofstream(outside.path / "secret") << "top secret";
    const fs::path link = app_data() / "link-out";
    fs::remove(link);
    fs::create_directory_symlink(outside.path / "inner", link);
    // The kernel applies ".." after following the link: outside/inner/.. is outside.
    const std::string through_link = (link / ".." / "secret").string();
    const Fifo fifo(app_data() / "pipe.wav");
    const fs::path walk = app_data() / "walk";
    fs::remove_all(walk);
    fs::create_directories(walk);
    std::ofstream(walk / "kept.wav") << "x";
    fs::create_directory_symlink("/sys/class", walk / "sys");
    fs::create_directory_symlink(walk, walk / "loop");
    fs::create_symlink(outside.path / "secret", walk / "secret.wav");
    ::mkfifo((walk / "pipe.flac").c_str(), 0600);
    // A folder granted one level deep, with a song two levels down.
    const fs::path work = host::platform::standard_folders().document / "Work";
    fs::create_directories(work / "deep");
    std::ofstream(work / "deep/song.wav") << "x";

    struct Row {
        const char* fault;
        std::string command;
        Json args;
        std::string error_contains;  // empty: must succeed
        Json result = nullptr;       // checked when it succeeds
    };
    const Row rows[] = {
        {"link then .. with the raw-byte reader",
         "read_file_bytes",
         {{"path", through_link}},
         "No such file or directory"},
        {"link then .. with the file service",
         "plugin:fs|read_file",
         {{"path", through_link}},
         "No such file or directory"},
        {"audio walk of a system folder",
         "get_audio_files_from_paths",
         {{"paths", {"/sys/class"}}},
         "forbidden path: /sys/class"},
        {"audio walk through links, loops and pipes",
         "get_audio_files_from_paths",
         {{"paths", {walk.string()}}},
         "",
         Json::array({(walk / "kept.wav").string()})},
        {"audio walk of a folder granted one level deep",
         "get_audio_files_from_paths",
         {{"paths", {work.string()}}},
         "forbidden path: " + work.string() + " (the call reaches everything inside it"},
        {"stem source outside the scope",
         "stems_prepare_source",
         {{"sourcePath", "/etc/passwd"}},
         "forbidden path: /etc/passwd"},
        {"stem separation of a file outside the scope",
         "stems_separate",
         {{"sourcePath", "/etc/passwd"}, {"jobId", "hostile"}},
         "forbidden path: /etc/passwd"},
        {"stem import of a file outside the scope",
         "stems_import_model",
         {{"sourcePath", "file:///etc/passwd"}},
         "forbidden path: /etc/passwd"},
        {"stem source that is a pipe",
         "stems_prepare_source",
         {{"sourcePath", fifo.path.string()}},
         "is not a regular file"},
        {"whole read of a pipe",
         "plugin:fs|read_file",
         {{"path", fifo.path.string()}},
         "not a regular file"},
        {"raw-byte read of a pipe",
         "read_file_bytes",
         {{"path", fifo.path.string()}},
         "not a regular file"},
        {"open of a pipe",
         "plugin:fs|open",
         {{"path", fifo.path.string()}, {"options", {{"read", true}}}},
         "not a regular file"},
        {"copy from a pipe",
         "plugin:fs|copy_file",
         {{"fromPath", fifo.path.string()}, {"toPath", (app_data() / "copy.wav").string()}},
         "not a regular file"},
    };
    // A call that opens a pipe or walks a system tree blocks here, and the test's own
    // time limit fails it; a refusal answers before any of that work starts.
    for (const Row& row : rows) {
        const CommandResult r = call(row.command, row.args);
        if (row.error_contains.empty()) {
            ASSERT_TRUE(r) << row.fault << ": " << r.error();
            EXPECT_EQ(*r, row.result) << row.fault;
        } else {
            ASSERT_FALSE(r) << row.fault << ": answered " << r->dump().substr(0, 200);
            EXPECT_NE(r.error().message.find(row.error_contains), std::string::npos)
                << row.fault << ": " << r.error();
        }
    }
    fs::remove(link);
    fs::remove_all(walk);
    fs::remove_all(work);
}

// Arguments that would make the program copy, write or hold far more than they weigh.
TEST(HostileCalls, SizesAndDepthsAreBounded) {
    // Nesting is refused by the bridge before anything parses or copies it.
    for (const std::size_t depth : {257ul, 100000ul, 1000000ul}) {
        const auto [ok, answer] = raw_call(
            "plugin:store|set", R"({"rid":1,"key":"k","value":)" + nested_array(depth) + "}");
        EXPECT_FALSE(ok) << depth;
        EXPECT_EQ(answer["message"],
                  "invalid args for command `plugin:store|set`: nested deeper than 256 "
                  "levels")
            << depth;
        EXPECT_EQ(answer["kind"], "malformed") << depth;
    }
    // What may nest is stored without indentation: the file grows with the data only.
    auto rid = call("plugin:store|load", {{"path", "hostile.json"}});
    ASSERT_TRUE(rid) << rid.error();
    const auto [ok, answer] =
        raw_call("plugin:store|set",
                 R"({"rid":)" + rid->dump() + R"(,"key":"k","value":)" + nested_array(250) + "}");
    EXPECT_TRUE(ok) << answer.dump();
    EXPECT_LT(fs::file_size(app_data() / "hostile.json"), 1000u);
    // The program still answers.
    EXPECT_EQ(*call("plugin:app|name"), "Tamblewick");

    // A 64 MiB sparse file is refused by the reader that answers numbers.
    const fs::path sparse = app_data() / "sparse.bin";
    { std::ofstream(sparse) << ""; }
    fs::resize_file(sparse, 64ull * 1024 * 1024);
    const CommandResult big = call("read_file_bytes", {{"path", sparse.string()}});
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().message.starts_with("Failed to read file '" + sparse.string() +
                                                "': File too large"))
        << big.error();
    fs::remove(sparse);

    EXPECT_EQ(error_of(call("plugin:fs|truncate",
                            {{"path", (app_data() / "t.bin").string()}, {"len", 1e12}})),
              "invalid args `len` for command `plugin:fs|truncate`: expected an integer in range");
    EXPECT_EQ(error_of(call("plugin:fs|truncate",
                            {{"path", (app_data() / "t.bin").string()}, {"len", 1000000000000ll}})),
              "invalid args `len` for command `plugin:fs|truncate`: at most 4294967296 bytes");

    // Files left open run out of ids, not the program out of descriptors.
    const fs::path opened = app_data() / "opened.txt";
    std::ofstream(opened) << "x";
    std::vector<int> rids;
    CommandResult last;
    for (int i = 0; i < 300; ++i) {
        last = call("plugin:fs|open", {{"path", opened.string()}, {"options", {{"read", true}}}});
        if (!last) break;
        rids.push_back(last->get<int>());
    }
    EXPECT_EQ(rids.size(), 256u);
    ASSERT_FALSE(last);
    EXPECT_NE(last.error().message.find("too many open files (at most 256)"), std::string::npos)
        << last.error();
    // Writing still works meanwhile, and a closed id frees its place.
    EXPECT_TRUE(call("plugin:fs|write_text_file", {{"path", opened.string()}, {"data", "y"}}));
    ASSERT_TRUE(call("plugin:resources|close", {{"rid", rids.back()}}));
    rids.pop_back();
    auto again = call("plugin:fs|open", {{"path", opened.string()}, {"options", {{"read", true}}}});
    ASSERT_TRUE(again) << again.error();
    rids.push_back(again->get<int>());
    for (int r : rids) call("plugin:resources|close", {{"rid", r}});
}

// Small numbers and texts that once slipped through unchecked.
TEST(HostileCalls, ArgumentsAreCheckedBeforeUse) {
    const std::string path = (app_data() / "x.txt").string();
    struct Row {
        const char* fault;
        std::string command;
        Json args;
        std::string error;
    };
    const Row rows[] = {
        {"window size beyond any screen",
         "plugin:window|set_size",
         {{"value", {{"width", 1e300}, {"height", 100}}}},
         "invalid args `value` for command `plugin:window|set_size`: width must be 0 to "
         "16777215"},
        {"request timeout beyond a day",
         "plugin:http|fetch",
         {{"clientConfig",
           {{"url", "http://localhost:4321/x"}, {"method", "GET"}, {"connectTimeout", 1e20}}}},
         "invalid args `clientConfig` for command `plugin:http|fetch`: connectTimeout must be 0 "
         "to 86400000"},
        {"cancel of an id never given out",
         "plugin:http|fetch_cancel",
         {{"rid", -1}},
         "resource id -1 is invalid"},
        {"store name with NUL",
         "plugin:store|load",
         {{"path", std::string("a\0b", 3)}},
         std::string("invalid store path: a\0b", 23)},
        {"open for neither reading nor writing",
         "plugin:fs|open",
         {{"path", path}, {"options", {{"read", false}, {"write", false}}}},
         "invalid args `options` for command `plugin:fs|open`: open for reading, writing or "
         "appending"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of(call(row.command, row.args)), row.error) << row.fault;
    }
}

// A line break in a page's log message cannot forge a line of the host's own.
TEST(HostileCalls, LogMessagesStayOnOneLine) {
    const std::string forged = "ok\n[2026-01-01][00:00:00][tamblewick][ERROR] forged\r\x1b[2J";
    ASSERT_TRUE(call("plugin:log|log", {{"level", 5}, {"message", forged}}));
    std::ifstream in(test_logger()->current_file());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(
        "[webview][ERROR] ok\\n[2026-01-01][00:00:00][tamblewick][ERROR] forged\\r\\x1b[2J"))
        << lines.back();
    for (const std::string& line : lines) EXPECT_EQ(line.find("\r"), std::string::npos);
}

// The method and headers go to the server as given: anything that could end a line,
// or name another host, is refused before a byte is sent.
TEST(HostileCalls, RequestsThatCouldSmuggleAnotherAreRefused) {
    auto fetch = [](Json config) {
        config["url"] = "http://localhost:4321/x";
        return error_of(call("plugin:http|fetch", {{"clientConfig", config}}));
    };
    const std::string refused = "invalid args `clientConfig` for command `plugin:http|fetch`: ";
    // [[name, value]]: spelled out, as a braced pair would read as an object.
    auto header = [](std::string name, std::string value) {
        return Json::array({Json::array({std::move(name), std::move(value)})});
    };
    struct Row {
        Json config;
        std::string error;
    };
    const Row rows[] = {
        {{{"method", "GET /x HTTP/1.1\r\nHost: other\r\n\r\nGET"}},
         refused + "method is not an HTTP token"},
        {{{"method", "GET "}}, refused + "method is not an HTTP token"},
        {{{"method", ""}}, refused + "method is not an HTTP token"},
        {{{"headers", header("X-A\r\nX-B", "1")}}, refused + "header name is not an HTTP token"},
        {{{"headers", header("X-A", "1\r\nHost: other")}},
         refused + "header value holds a control character"},
        {{{"headers", header("X-A", std::string("1\0", 2))}},
         refused + "header value holds a control character"},
        {{{"headers", header("host", "other")}},
         refused + "header host is set by the client itself"},
        {{{"headers", header("Content-Length", "0")}},
         refused + "header Content-Length is set by the client itself"},
    };
    for (const Row& row : rows) EXPECT_EQ(fetch(row.config), row.error) << row.config.dump();
    // Ordinary methods and headers still pass.
    auto ok = call("plugin:http|fetch", {{"clientConfig",
                                          {{"url", "http://localhost:4321/x"},
                                           {"method", "PROPFIND"},
                                           {"headers", header("X-Token", "a b\tc")}}}});
    EXPECT_TRUE(ok) << ok.error();
}
