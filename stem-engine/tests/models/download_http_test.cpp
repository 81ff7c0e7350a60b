// Pack downloads through the program's Qt streaming GET against a loopback server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <thread>

#include "download/download_model.hpp"
#include "loopback_server.hpp"
#include "model_fixtures.hpp"
#include "models/model_files.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/qt_http_client.hpp"

using namespace stem_engine;
using namespace stem_engine::testing;
namespace fs = std::filesystem;

namespace {

// The Qt client needs a QCoreApplication, so one is created before the first test and deleted
// after the last. It is shared by the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv for its whole life, so all three are
        // static; locals would dangle as soon as SetUp returned.
        static int argc = 1;
        static char name[] = "stem_download_http_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};
// Initialising this constant registers the environment during static initialisation, before the
// tests run. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A sound four-stem weight file of exactly 3,000,000 bytes (one tensor of 1,499,991 values).
const std::string& big_pack() {
    // Built on the first call and reused by each test. The tests depend on the exact size: the
    // progress totals, the 700,000-byte chunks and the stall points at 1,000,000 and 1,500,000
    // bytes all assume 3,000,000.
    static const std::string bytes = weight_file(kMagicFourStems, {{{1'499'991}, "ab"}});
    return bytes;
}

// One test's server, engine, catalogue and client. A test fills `routes`, calls run(), then looks
// at the result, the files under slot() and the events from progress(). Several runs on one object
// share the same models directory, so a pack installed by one run is still there for the next.
struct Download {
    // Answers by request path, looked up by route(). Declared before `server`, so the map exists
    // before the server's handler can be called and outlives it.
    std::map<std::string, CannedResponse> routes;
    LoopbackServer server{[this](const std::string& path) { return route(path); }};
    TestEngine test;
    std::string pack = big_pack();
    // Held as a member because run() goes on using the catalogue's entry and its setup throughout
    // the download. Each run replaces it.
    std::unique_ptr<TestCatalogue> catalogue;
    QtHttpClient http;
    DownloadSettings settings;

    explicit Download(const std::string& name) : test(make_engine(name)) {
        // Defaults for tests that expect an answer. The stall and cancel tests set their own read
        // limit before calling run().
        settings.limits.connect_timeout = std::chrono::milliseconds(2000);
        settings.limits.read_timeout = std::chrono::milliseconds(2000);
    }

    // "/hop/N" redirects N more times before it lands on "/pack".
    CannedResponse route(const std::string& path) {
        // rfind with position 0 is a starts-with test, and 5 is the length of "/hop/". "/hop/2"
        // redirects to "/hop/1", then "/hop/0", which answers with the pack itself: N redirects
        // cost N + 1 requests.
        if (path.rfind("/hop/", 0) == 0) {
            const int left = std::stoi(path.substr(5));
            return left == 0 ? respond("200 OK", pack)
                             : redirect(server.url("/hop/" + std::to_string(left - 1)));
        }
        // A path without a route gets a 404 with an empty body, so a mistyped route shows up as a
        // status error.
        auto it = routes.find(path);
        return it == routes.end() ? respond("404 Not Found", "") : it->second;
    }

    // `path` on the loopback server, or a whole address.
    ModelCommandResult run(const std::string& path, const std::string& id = "download-1") {
        // Only a leading "/" is resolved against the server. Anything else passes through
        // unchanged, which lets a test use another port or scheme.
        const std::string url = path.rfind("/", 0) == 0 ? server.url(path) : path;
        // The catalogue is rebuilt around this run's address, while the expected file stays `pack`
        // whatever the route serves. A route with other bytes is therefore a mismatch with the
        // catalogue.
        catalogue = make_catalogue({onnx_bytes(64), pack, six_stem_weights(), url, false});
        const auto& model = catalogue->manifest.models[1];
        // The acceptance repeats the values of the catalogue entry itself, so licence version and
        // digest agree with the model being downloaded.
        Acceptance acceptance{model.licence.version, model.sha256, model.acceptanceVersion};
        return stems_download_model(test.engine, "test-4s", acceptance, id, http,
                                    setup_for(*catalogue), settings);
    }

    // The installed pack and its companions share this directory; tests add ".download.part",
    // ".bak" or ".acceptance.json" to the pack's name.
    fs::path slot(const std::string& file) const { return test.engine.models_dir / file; }
    // Copies the progress payloads in the order they were captured. Nothing here clears the
    // capture, so after several runs the list holds the events of all of them.
    std::vector<nlohmann::ordered_json> progress() {
        // Events may be added from the thread that runs the download, so the list is read under
        // its mutex.
        std::lock_guard lock(test.captured->mutex);
        std::vector<nlohmann::ordered_json> events;
        for (const auto& [name, payload] : test.captured->events) {
            if (name == "stems://download-progress") events.push_back(payload);
        }
        return events;
    }
};

}  // namespace

TEST(stem_DownloadHttp, FullDownloadOnAWorkerThreadInstallsThePack) {
    Download d("http-full");
    d.routes["/pack"] = respond("200 OK", d.pack);
    // Written by the worker through a reference and read only after join(), so it needs no lock.
    ModelCommandResult result;
    std::thread worker([&] { result = d.run("/pack"); });  // as the program's blocking pool runs it
    // The main thread blocks here and runs no event loop, so the request has to finish on the
    // worker's own thread.
    worker.join();
    ASSERT_TRUE(result) << result.error();
    const auto& entry = (*result)["models"][1];
    EXPECT_EQ(entry["state"], "present");
    EXPECT_EQ(entry["matches_catalogue"], true);
    EXPECT_EQ(read_bytes(d.slot("test-4s.bin")), d.pack);
    // The part file and the backup are gone after a successful install; the pack and the
    // acceptance record stay.
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part")));
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.bak")));
    EXPECT_TRUE(fs::exists(d.slot("test-4s.bin.acceptance.json")));

    const auto events = d.progress();
    // The first event reports 0 bytes and the last the full size, so even the shortest run has
    // two.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().dump(),
              R"({"download_id":"download-1","received":0,"total":3000000})");
    EXPECT_EQ(events.back()["received"], 3'000'000u);
    // Events before the last are at least 1 MiB apart, so the fullest series is 0, about
    // 1,048,576, about 2,097,152 and 3,000,000. A third full step would need 3,145,728 bytes, more
    // than the pack has.
    EXPECT_LE(events.size(), 4u);
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["total"], 3'000'000u);
        // The last event is exempt from the spacing, since the remainder may be shorter: from
        // 2,097,152 to 3,000,000 is only 902,848 bytes.
        if (i + 1 < events.size())
            EXPECT_GE(events[i]["received"].get<std::uint64_t>() -
                          events[i - 1]["received"].get<std::uint64_t>(),
                      1'048'576u);
    }

    // A second download replaces the installed pack and leaves no backup.
    auto again = d.run("/pack", "download-2");
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.bak")));
    // The flag must be down again after a finished install.
    EXPECT_EQ(d.test.engine.shared->installing.load(), false);
}

TEST(stem_DownloadHttp, TheRequestNamesTheHostAndAcceptAndNothingElse) {
    Download d("http-headers");
    // One hop gives two requests, which shows that the headers are the same on a followed redirect
    // as on the first request.
    ASSERT_TRUE(d.run("/hop/1"));
    const std::string host = d.server.url("").substr(std::string("http://").size());
    // The redirect's request and the one it leads to: the same three lines each.
    EXPECT_EQ(d.server.request_heads(),
              (std::vector<std::string>{
                  "GET /hop/1 HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n",
                  "GET /hop/0 HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n",
              }));
}

TEST(stem_DownloadHttp, AChunkedBodyInstallsThePack) {
    Download d("http-chunked");
    std::string wire;
    // Makes five chunks: four of 700,000 bytes and a last one of 200,000.
    for (std::size_t at = 0; at < d.pack.size(); at += 700'000) {
        const std::string piece = d.pack.substr(at, 700'000);
        char size[32];
        // Chunk sizes are written in hexadecimal: 700,000 becomes "aae60" and 200,000 becomes
        // "30d40".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        wire += size + piece + "\r\n";
    }
    // The zero-size chunk and the empty line after it end the body. The head gives no length, so
    // only this tells the client that the pack is whole.
    wire += "0\r\n\r\n";
    d.routes["/chunked"] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n", wire};
    auto result = d.run("/chunked");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_bytes(d.slot("test-4s.bin")), d.pack);
}

TEST(stem_DownloadHttp, OnlyStatus200IsAccepted) {
    Download d("http-status");
    d.routes["/404"] = respond("404 Not Found", "gone");
    // Carries the complete pack, so the refusal can come only from the status.
    d.routes["/206"] = respond("206 Partial Content", d.pack);
    // The server sends no reason phrase here, yet the message says "Not Found"; with 599 the
    // server's "Whatever" is not shown. The phrase in the text follows from the number, not from
    // the server's words.
    d.routes["/bare"] = respond("404", "no phrase");
    d.routes["/odd"] = respond("599 Whatever", "odd");
    // A redirect status without a Location has nowhere to lead and is reported like any other
    // status that is not 200.
    d.routes["/moved"] = {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                          ""};
    const std::pair<const char*, const char*> cases[] = {
        {"/404", "404 Not Found"},  {"/206", "206 Partial Content"},
        {"/bare", "404 Not Found"}, {"/odd", "599 <unknown status code>"},
        {"/moved", "302 Found"},
    };
    for (const auto& [path, shown] : cases) {
        auto result = d.run(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text,
                  std::string("Download source returned HTTP ") + shown + ". Try again.")
            << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part"))) << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin"))) << path;
        // The acceptance is recorded even though the download failed, so it does not wait for an
        // installed pack.
        EXPECT_TRUE(fs::exists(d.slot("test-4s.bin.acceptance.json"))) << path;
    }
}

TEST(stem_DownloadHttp, InterimAnswersBeforeThe200AreSkipped) {
    Download d("http-interim");
    const std::string length = std::to_string(d.pack.size());
    d.routes["/continue"] = {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: " +
                                 length + "\r\nConnection: close\r\n\r\n",
                             d.pack};
    d.routes["/hints"] = {
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: " +
            length + "\r\nConnection: close\r\n\r\n",
        d.pack};
    for (const char* path : {"/continue", "/hints"}) {
        // Removes the pack of the previous round, so the bytes read below must come from this one.
        // On the first round there is no file, and remove() just returns false.
        fs::remove(d.slot("test-4s.bin"));
        auto result = d.run(path);
        ASSERT_TRUE(result) << path << ": " << result.error();
        EXPECT_EQ(read_bytes(d.slot("test-4s.bin")), d.pack) << path;
    }
    // Interim answers without end are held to the size of one head.
    std::string endless;
    while (endless.size() <= 80 * 1024) endless += "HTTP/1.1 100 Continue\r\n\r\n";
    // A valid 200 with the pack follows the run of interim answers, so without the limit this
    // download would succeed.
    d.routes["/endless"] = {
        endless + "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n",
        d.pack};
    auto endless_result = d.run("/endless");
    ASSERT_FALSE(endless_result);
    EXPECT_EQ(endless_result.error().text,
              "Download failed: too many interim responses. Try again.");
}

// The server keeps the connection open after the head, so a client that framed the body by
// a guess would wait for the read limit and answer with the timeout's text instead.
TEST(stem_DownloadHttp, ConflictingLengthsAreRefusedWithoutWaiting) {
    Download d("http-lengths");
    const std::string length = std::to_string(d.pack.size());
    const std::pair<const char*, std::string> heads[] = {
        {"/two", "Content-Length: " + length + "\r\nContent-Length: 17"},
        {"/list", "Content-Length: " + length + ", 17"},
    };
    for (const auto& [path, fields] : heads) {
        CannedResponse open = {"HTTP/1.1 200 OK\r\n" + fields + "\r\n\r\n", d.pack};
        // The server stops before the first body byte, so the answer has to come from the head
        // alone.
        open.stall_after = 0;
        d.routes[path] = open;
        auto result = d.run(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text,
                  "Download failed: the server sent conflicting body lengths. Try again.")
            << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin"))) << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part"))) << path;
    }
}

// The pack's bytes in gzip (as a transfer coding or a content coding) are refused with the
// head, by name: retrying would bring the same answer.
TEST(stem_DownloadHttp, APackInACodingNotReadIsRefusedByName) {
    Download d("http-codings");
    const std::string length = std::to_string(d.pack.size());
    const std::pair<const char*, std::string> heads[] = {
        {"/gzip-chunked", "Transfer-Encoding: gzip, chunked"},
        {"/chunked-gzip", "Transfer-Encoding: chunked, gzip"},
        {"/content", "Content-Encoding: gzip\r\nContent-Length: " + length},
    };
    for (const auto& [path, fields] : heads) {
        // The body is the plain pack, not real gzip data: the header alone must bring the refusal,
        // without a look at the bytes.
        d.routes[path] = {"HTTP/1.1 200 OK\r\n" + fields + "\r\nConnection: close\r\n\r\n", d.pack};
        auto result = d.run(path);
        ASSERT_FALSE(result) << path;
        // The message quotes only the coding field. For "/content" the cut drops the
        // Content-Length line; the other two have no line break, so find() gives npos and the
        // whole text stays.
        const std::string named = fields.substr(0, fields.find("\r\n"));
        EXPECT_EQ(result.error().text,
                  "Download failed: the server sent the file in a coding Tamblewick does not "
                  "read (" +
                      named +
                      "). Trying again will not help; import the splitter pack from a file "
                      "instead.")
            << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part"))) << path;
    }
}

TEST(stem_DownloadHttp, FollowsAtMostTenRedirects) {
    Download d("http-redirects");
    // Ten redirects are the most that may be followed, and "/hop/10" uses exactly that many over
    // eleven requests.
    auto ten = d.run("/hop/10");
    ASSERT_TRUE(ten) << ten.error();
    EXPECT_EQ((*ten)["models"][1]["state"], "present");

    // Without this the pack from the first download would still be there and the last check would
    // fail.
    fs::remove(d.slot("test-4s.bin"));
    auto eleven = d.run("/hop/11");
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().text, "Download failed: too many redirects. Try again.");
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin")));
}

TEST(stem_DownloadHttp, SizeAndDigestAreCheckedAgainstTheCatalogue) {
    Download d("http-size");
    d.routes["/good"] = respond("200 OK", d.pack);
    // Installs a sound pack first, so each failing case below can show that the existing file
    // survives.
    ASSERT_TRUE(d.run("/good"));
    std::string wrong = d.pack;
    // Flips one bit in the middle. The size stays right, so only the checksum can tell this file
    // from the pack.
    wrong[wrong.size() / 2] ^= 1;
    // One byte over and one byte under: the nearest sizes that must still be refused.
    d.routes["/long"] = respond("200 OK", d.pack + "x");
    d.routes["/short"] = respond("200 OK", d.pack.substr(0, d.pack.size() - 1));
    d.routes["/wrong"] = respond("200 OK", wrong);
    const std::pair<const char*, const char*> cases[] = {
        {"/long", "Downloaded file is larger than expected. Try again."},
        {"/short", "Download stopped before the splitter pack was complete. Try again."},
        {"/wrong", "Downloaded splitter pack failed checksum verification. Try again."},
    };
    for (const auto& [path, text] : cases) {
        auto result = d.run(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text, text) << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part"))) << path;
        EXPECT_EQ(read_bytes(d.slot("test-4s.bin")), d.pack)
            << path;  // the installed pack is untouched
    }
    // The piece that passes the size is not counted in any progress event.
    for (const auto& event : d.progress())
        EXPECT_LE(event["received"].get<std::uint64_t>(), 3'000'000u);
}

TEST(stem_DownloadHttp, StalledServerTimesOut) {
    Download d("http-stall");
    d.settings.limits.read_timeout = std::chrono::milliseconds(300);
    CannedResponse stalled = respond("200 OK", d.pack);
    // The server goes quiet after a third of the pack, so the read limit runs out in mid-body. The
    // text then says "interrupted"; a timeout before the head says "failed".
    stalled.stall_after = 1'000'000;
    d.routes["/stall"] = stalled;
    CannedResponse silent = respond("200 OK", d.pack);
    // Ten times the read limit of 300 ms, so the head cannot arrive in time.
    silent.delay_head = std::chrono::milliseconds(3000);
    d.routes["/silent"] = silent;

    // Both waits outlast the read limit, so an answer other than the timeout's means the
    // limit was not applied.
    auto body = d.run("/stall");
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().text, "Download interrupted: operation timed out. Try again.");
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part")));

    auto head = d.run("/silent");
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().text, "Download failed: operation timed out. Try again.");
}

TEST(stem_DownloadHttp, CancelBeforeTheFirstByteMakesNoRequest) {
    Download d("http-cancel-early");
    d.routes["/pack"] = respond("200 OK", d.pack);
    // The cancel arrives before the download starts and is remembered by id. It works because
    // run() uses "download-1" by default.
    stems_cancel_model_download(d.test.engine, "download-1");
    auto result = d.run("/pack");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Download cancelled. Partial download removed.");
    // The cancel is noticed before any connection is used, and also before the acceptance is
    // written, as the next check shows.
    EXPECT_EQ(d.server.requests(), 0);
    EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.acceptance.json")));
    // The remembered id is used up by the run it stopped, so it does not stay behind to cancel a
    // later download with the same id.
    EXPECT_TRUE(d.test.engine.shared->downloads.cancelled_downloads.empty());
    EXPECT_FALSE(d.test.engine.shared->downloads.active_download);
}

TEST(stem_DownloadHttp, CancelWhileWaitingEndsTheRequestAndRemovesThePartFile) {
    Download d("http-cancel-mid");
    // Longer than the canceller's longest wait of 200 rounds of 20 ms, about 4 seconds, so the
    // cancel comes before the timeout.
    d.settings.limits.read_timeout = std::chrono::milliseconds(10'000);
    CannedResponse stalled = respond("200 OK", d.pack);
    stalled.stall_after = 1'500'000;
    d.routes["/stall"] = stalled;
    CannedResponse silent = respond("200 OK", d.pack);
    // The head never comes before the read limit: a cancel that is not noticed while
    // waiting ends in the timeout's text, not the cancel's.
    silent.delay_head = std::chrono::milliseconds(60'000);
    d.routes["/silent"] = silent;

    for (const char* path : {"/stall", "/silent"}) {
        // Lets the canceller stop polling when run() returns early, so that join() does not wait
        // out the remaining rounds.
        std::atomic<bool> done{false};
        std::thread canceller([&] {
            // Cancel once the part file has data (mid-body) or after a short wait (no head yet).
            for (int i = 0; i < 200 && !done; ++i) {
                // The part file can vanish between the two calls. This overload reports that
                // through the code instead of throwing, and an exception leaving the thread would
                // end the test program.
                std::error_code ignored;
                const bool has_data =
                    fs::exists(d.slot("test-4s.bin.download.part")) &&
                    fs::file_size(d.slot("test-4s.bin.download.part"), ignored) > 0;
                // "/stall" waits for bytes on disk, so the cancel hits a running body. "/silent"
                // never writes a byte, so it goes by time: round 10 is after about 200 ms.
                if ((std::string(path) == "/stall" && has_data) ||
                    (std::string(path) == "/silent" && i == 10))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Also reached when the loop runs out, so the download is cancelled even if the
            // awaited state never showed.
            stems_cancel_model_download(d.test.engine, "download-1");
        });
        auto result = d.run(path);
        done = true;
        canceller.join();
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text, "Download cancelled. Partial download removed.") << path;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin.download.part"))) << path;
        EXPECT_FALSE(d.test.engine.shared->installing.load()) << path;
    }
}

TEST(stem_DownloadHttp, ConnectionAndTlsFailuresAreReported) {
    Download d("http-unreachable");
    // The route exists, so the https case cannot fail merely for want of a page.
    d.routes["/pack"] = respond("200 OK", d.pack);
    const std::string plain = d.server.url("/pack");
    const std::pair<std::string, const char*> cases[] = {
        {"http://127.0.0.1:1/pack", "nothing listens there"},
        {"https" + plain.substr(4), "the loopback server speaks no TLS"},
        {"ftp://127.0.0.1/pack", "not http or https"},
    };
    for (const auto& [url, why] : cases) {
        auto result = d.run(url);
        ASSERT_FALSE(result) << why;
        // The reason in the middle depends on the platform and on Qt, so only the fixed start of
        // the text is compared.
        EXPECT_EQ(result.error().text.rfind("Download failed: ", 0), 0u)
            << why << ": " << result.error();
        // Longer than the same sentence with an empty reason, so some reason must have been given.
        EXPECT_GT(result.error().text.size(), std::string("Download failed: . Try again.").size())
            << why;
        EXPECT_FALSE(fs::exists(d.slot("test-4s.bin"))) << why;
    }
}
