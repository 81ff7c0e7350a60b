// The download command's own rules, driven through a scripted HTTP client: the order of
// the checks, the claim and the cancel record, progress steps, the acceptance record and
// the backup-keeping install.

#include <gtest/gtest.h>

#include "download/download_cancel.hpp"
#include "download/download_model.hpp"
#include "model_fixtures.hpp"
#include "models/model_files.hpp"
#include "stem_engine/acceptance.hpp"
#include "stem_engine/model_commands.hpp"

using namespace stem_engine;
using namespace stem_engine::testing;
namespace fs = std::filesystem;

namespace {

// Answers every GET with the scripted status and body pieces; `on_piece` runs before a
// piece is handed out (to cancel mid-transfer), and a raised cancel flag wins like the
// real client's watch.
class ScriptedClient final : public HttpClient {
public:
    int status = 200;
    // The body in the order it is sent. Tests may change it between runs, but each response reads
    // it live by index.
    std::vector<std::string> pieces;
    // Gets the index of the piece about to be sent, and the number of pieces when the body is at
    // its end.
    std::function<void(std::size_t)> on_piece;
    // Counts requests, including those refused by a raised cancel, so zero proves that the command
    // stopped before the network.
    int gets = 0;
    bool watch_cancel = true;  // false: a cancel raised late is left to the command's own checks

    std::expected<std::unique_ptr<HttpResponse>, HttpFailure> get(
        const std::string&, const HttpGetLimits&, const std::atomic<bool>& cancel) override {
        ++gets;
        // The first field marks the failure as a cancellation, and no text goes with it.
        if (cancel) return std::unexpected(HttpFailure{true, {}});
        return std::make_unique<Response>(*this, cancel);
    }

private:
    // Holds references to the client and to the caller's cancel flag, so both must outlive the
    // response.
    struct Response final : HttpResponse {
        Response(ScriptedClient& client, const std::atomic<bool>& cancel)
            : client(client), cancel(cancel) {}
        int status() const override { return client.status; }
        std::expected<std::optional<std::string>, HttpFailure> next_piece() override {
            // The hook runs before the flag is read, so a cancel raised for piece 20 is seen in
            // the same call and piece 20 is not handed out. The end of the body is tested last,
            // which lets a cancel raised there win too while watch_cancel is on.
            if (client.on_piece) client.on_piece(next);
            if (client.watch_cancel && cancel) return std::unexpected(HttpFailure{true, {}});
            // An empty optional means the end of the body, as distinct from a failure.
            if (next == client.pieces.size()) return std::optional<std::string>();
            return std::optional<std::string>(client.pieces[next++]);
        }
        ScriptedClient& client;
        const std::atomic<bool>& cancel;
        std::size_t next = 0;
    };
};

// Cuts the bytes into pieces of the given size, with a shorter last one. 3,000,000 bytes in pieces
// of 65,536 give 45 full pieces and one of 50,880, so the end of the body is index 46.
std::vector<std::string> split(const std::string& bytes, std::size_t piece) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        pieces.push_back(bytes.substr(at, piece));
    return pieces;
}

// One download set-up: a catalogue, an engine over its own folder and the scripted client, which
// serves the pack whole unless a test changes it. pack has to be declared before catalogue,
// because members are initialised in that order and the catalogue is made from it.
struct Flow {
    std::string pack = weight_file(kMagicFourStems, {{{1'499'991}, "ab"}});  // 3,000,000 bytes
    std::unique_ptr<TestCatalogue> catalogue = make_catalogue(
        {onnx_bytes(64), pack, six_stem_weights(), "http://127.0.0.1:9/pack", false});
    TestEngine test;
    ScriptedClient http;
    // 1 TiB, so space is no obstacle by default. It is read anew at each run, so a test can change
    // it between runs.
    std::uint64_t free_bytes = 1ull << 40;

    explicit Flow(const std::string& name) : test(make_engine(name)) {
        http.pieces = split(pack, 65536);
    }
    const stem_models::Model& model() const { return catalogue->manifest.models[1]; }
    // Built from the catalogue entry at the time of the call, so it matches what the command
    // expects unless a test alters a copy.
    Acceptance acceptance() const {
        return {model().licence.version, model().sha256, model().acceptanceVersion};
    }
    ModelCommandResult run(const std::string& id = "d-1",
                           std::optional<Acceptance> given = std::nullopt,
                           const std::string& model_id = "test-4s") {
        return stems_download_model(test.engine, model_id, given.value_or(acceptance()), id, http,
                                    setup_for(*catalogue, free_bytes));
    }
    fs::path slot(const std::string& file) const { return test.engine.models_dir / file; }
    // Collects the received counts and checks the other fields of each event on the way. The id is
    // fixed, so it suits only flows whose downloads ran as "d-1".
    std::vector<std::uint64_t> received() {
        std::vector<std::uint64_t> values;
        for (const auto& [name, payload] : test.captured->events) {
            EXPECT_EQ(name, "stems://download-progress");
            EXPECT_EQ(payload["total"], 3'000'000u);
            EXPECT_EQ(payload["download_id"], "d-1");
            values.push_back(payload["received"]);
        }
        return values;
    }
};

}  // namespace

TEST(stem_DownloadFlow, ProgressOncePerMebibyteAndAtTheEnd) {
    Flow f("flow-progress");
    auto result = f.run();
    ASSERT_TRUE(result) << result.error();
    // Sixteen pieces of 65,536 bytes make exactly 1,048,576, so the steps fall on whole mebibytes.
    // The third would be at 3,145,728, past the end, so the last event carries the full size
    // instead.
    EXPECT_EQ(f.received(), (std::vector<std::uint64_t>{0, 1'048'576, 2'097'152, 3'000'000}));
    EXPECT_EQ((*result)["models"][1]["state"], "present");
    // The claim and the active download must be given up after success, or the next install would
    // be refused.
    EXPECT_FALSE(f.test.engine.shared->installing);
    EXPECT_FALSE(f.test.engine.shared->downloads.active_download);
}

TEST(stem_DownloadFlow, ChecksBeforeAnythingIsReservedInOrder) {
    Flow f("flow-checks");
    auto upper = f.acceptance();
    // toupper needs a value in the range of unsigned char; a negative char would be undefined
    // behaviour.
    for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto licence_case = f.acceptance();
    licence_case.licenceVersion = "TEST-1";
    auto version = f.acceptance();
    version.acceptanceVersion = 2;
    // One character more than the real digest, so comparing only a prefix would wrongly accept it.
    auto longer = f.acceptance();
    longer.sha256 += "0";

    EXPECT_EQ(f.run("d-1", std::nullopt, "nope").error().text, "Unknown separation model 'nope'");
    EXPECT_EQ(f.run("d-1", licence_case).error().text,
              "Accept the current licence before downloading.");
    EXPECT_EQ(f.run("d-1", version).error().text, "Accept the current licence before downloading.");
    EXPECT_EQ(f.run("d-1", longer).error().text, "Accept the current licence before downloading.");
    EXPECT_EQ(f.run("d-1", std::nullopt, "test-6s").error().text,
              "This splitter pack has no download source.");
    auto onnx_only_ggml = make_engine("flow-checks-ggml", true);
    // Given a source here, so that a missing one cannot be the reason for the refusal and the
    // device check has to answer.
    f.catalogue->manifest.models[0].originUrl = "http://127.0.0.1:9/onnx";
    const auto& onnx = f.catalogue->manifest.models[0];
    EXPECT_EQ(stems_download_model(onnx_only_ggml.engine, "test-onnx",
                                   {onnx.licence.version, onnx.sha256, onnx.acceptanceVersion},
                                   "d-1", f.http, setup_for(*f.catalogue))
                  .error()
                  .text,
              "This splitter pack can't run on this device.");
    // These two checks must come before the last run, which does make a request and create the
    // folder.
    EXPECT_EQ(f.http.gets, 0);
    EXPECT_FALSE(fs::exists(f.test.engine.models_dir));
    EXPECT_TRUE(f.run("d-1", upper)) << "an upper-case digest is the same digest";
}

// A refused download must leave other work's state as it was: the claim held by another install
// stays set, and the early cancel for "d-2" stays remembered. When a running separation is the
// reason, the command must not leave a claim of its own behind.
TEST(stem_DownloadFlow, ClaimAndSeparationGuards) {
    Flow f("flow-guards");
    stems_cancel_model_download(f.test.engine, "d-2");
    f.test.engine.shared->installing = true;
    EXPECT_EQ(f.run("d-2").error().text, "A splitter pack is already installing.");
    EXPECT_TRUE(f.test.engine.shared->installing);
    EXPECT_EQ(f.test.engine.shared->downloads.cancelled_downloads, std::deque<std::string>{"d-2"});
    f.test.engine.shared->installing = false;

    register_job(f.test.engine, "job");
    EXPECT_EQ(f.run("d-3").error().text,
              "Wait for the current separation to finish before installing a splitter pack.");
    EXPECT_FALSE(f.test.engine.shared->installing);
    EXPECT_EQ(f.http.gets, 0);
}

TEST(stem_DownloadFlow, FreeSpaceAndSize) {
    Flow f("flow-space");
    // The pack's size plus a reserve of 33,554,432 bytes, 36,554,432 in all, which the message
    // gives as 37MB. One byte less is refused and the exact amount is enough.
    const std::uint64_t needed = 3'000'000 + 33'554'432;
    f.free_bytes = needed - 1;
    EXPECT_EQ(f.run().error().text, "Not enough disk space. This download needs 37MB free.");
    // The folder is made before the space check, and the acceptance record is written only after
    // it.
    EXPECT_TRUE(fs::exists(f.test.engine.models_dir));
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.acceptance.json")));
    f.free_bytes = needed;
    EXPECT_TRUE(f.run());

    // Adding the reserve to this size would overflow 64 bits and wrap to 33,554,331, which the
    // free space set above would cover. The command has to report a bad size instead of going on
    // with the wrapped sum.
    f.catalogue->manifest.models[1].sizeBytes = std::numeric_limits<std::uint64_t>::max() - 100;
    EXPECT_EQ(f.run().error().text, "Invalid splitter pack size");
}

TEST(stem_DownloadFlow, CancelPointsAndTheRememberedIds) {
    Flow f("flow-cancel");
    // Mid-transfer: the part file goes, the acceptance record stays.
    f.http.on_piece = [&](std::size_t index) {
        // Twenty pieces, 1,310,720 bytes, have been handed out by then, so there is a partial file
        // to remove.
        if (index == 20) stems_cancel_model_download(f.test.engine, "d-1");
    };
    EXPECT_EQ(f.run().error().text, "Download cancelled. Partial download removed.");
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.download.part")));
    EXPECT_TRUE(fs::exists(f.slot("test-4s.bin.acceptance.json")));
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin")));

    // At the end of the body, before the install: still cancelled, nothing replaced.
    write_bytes(f.slot("test-4s.bin"), "previous");
    // With the client's own watch off, the body ends normally and the flag is left for the command
    // to find before it touches the installed file.
    f.http.watch_cancel = false;
    f.http.on_piece = [&](std::size_t index) {
        if (index == f.http.pieces.size()) stems_cancel_model_download(f.test.engine, "d-5");
    };
    auto late = f.run("d-5");
    EXPECT_EQ(late.error().text, "Download cancelled. Partial download removed.");
    EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), "previous");
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.download.part")));
    f.http.watch_cancel = true;
    f.http.on_piece = nullptr;

    // A flag left set by an earlier download does not cancel the next one.
    EXPECT_TRUE(f.run("d-6"));

    // Seventeen early cancels keep the last sixteen; a repeated one is kept twice.
    for (int i = 0; i < 17; ++i)
        stems_cancel_model_download(f.test.engine, "early-" + std::to_string(i));
    auto& list = f.test.engine.shared->downloads.cancelled_downloads;
    ASSERT_EQ(list.size(), 16u);
    // The oldest id, "early-0", was dropped to make room.
    EXPECT_EQ(list.front(), "early-1");
    stems_cancel_model_download(f.test.engine, "early-16");
    EXPECT_EQ(std::count(list.begin(), list.end(), "early-16"), 2);
    EXPECT_EQ(f.run("early-16").error().text, "Download cancelled. Partial download removed.");
    // The refused run uses up both copies. One left behind would cancel a later download with the
    // same id.
    EXPECT_EQ(std::count(list.begin(), list.end(), "early-16"), 0);
}

// Wherever the stop on request is seen (remembered before the download began, while the disk
// is checked and the GET starts, mid-body, after the body before the install), the refusal is
// a cancellation; a download that fails on its own is not one, whatever the user did not do.
TEST(stem_DownloadFlow, AStopOnRequestIsACancellationWhereverItIsSeen) {
    // The rows share one flow and run in order, so each also shows that the row before it left
    // nothing that blocks a new download.
    Flow f("flow-cancel-kinds");
    struct Row {
        const char* when;
        std::function<ModelCommandResult()> run;
        ModelErrorKind kind;
        std::string text;
    };
    const std::string cancelled = "Download cancelled. Partial download removed.";
    // The lambdas only run in the loop below, after the client has been reset, so what a row
    // changes there lasts for that row alone.
    const Row rows[] = {
        {"cancelled before it began",
         [&] {
             // No download with this id is active yet, so the cancel is kept in the list of
             // remembered ids and found when the run starts.
             stems_cancel_model_download(f.test.engine, "d-early");
             return f.run("d-early");
         },
         ModelErrorKind::cancelled, cancelled},
        {"cancelled while the disk is checked, seen by the GET",
         [&] {
             ModelSetup setup = setup_for(*f.catalogue);
             // The space query serves as a hook between the start of the download and the request.
             // It cancels and then reports plenty of room, so the command goes on to get(), which
             // sees the raised flag.
             setup.free_space = [&](const fs::path&) -> std::expected<std::uint64_t, std::string> {
                 stems_cancel_model_download(f.test.engine, "d-get");
                 return 1ull << 40;
             };
             return stems_download_model(f.test.engine, "test-4s", f.acceptance(), "d-get", f.http,
                                         setup);
         },
         ModelErrorKind::cancelled, cancelled},
        {"cancelled in the middle of the body",
         [&] {
             f.http.on_piece = [&](std::size_t index) {
                 if (index == 10) stems_cancel_model_download(f.test.engine, "d-mid");
             };
             return f.run("d-mid");
         },
         ModelErrorKind::cancelled, cancelled},
        {"cancelled after the body, before the install",
         [&] {
             f.http.watch_cancel = false;
             f.http.on_piece = [&](std::size_t index) {
                 if (index == f.http.pieces.size())
                     stems_cancel_model_download(f.test.engine, "d-late");
             };
             return f.run("d-late");
         },
         ModelErrorKind::cancelled, cancelled},
        {"a server that answers 503",
         [&] {
             // The status alone makes this a failure, as the scripted body is still complete.
             f.http.status = 503;
             return f.run("d-503");
         },
         ModelErrorKind::failed,
         "Download source returned HTTP 503 Service Unavailable. Try again."},
        {"a body cut short",
         [&] {
             // Leaves 2,949,120 of the 3,000,000 bytes. The client reports a normal end, so the
             // command has to notice the shortage by comparing sizes.
             f.http.pieces.pop_back();
             return f.run("d-short");
         },
         ModelErrorKind::failed,
         "Download stopped before the splitter pack was complete. Try again."},
    };
    // A copy, because the last row removes a piece from the client's own list.
    const auto pieces = f.http.pieces;
    for (const Row& row : rows) {
        f.http.status = 200;
        f.http.pieces = pieces;
        f.http.on_piece = nullptr;
        f.http.watch_cancel = true;
        const ModelCommandResult result = row.run();
        ASSERT_FALSE(result) << row.when;
        EXPECT_EQ(result.error().kind, row.kind) << row.when << ": " << result.error();
        EXPECT_EQ(result.error().text, row.text) << row.when;
        // Cancelled or failed, the outcome on disk is the same: no partial file, no installed pack
        // and no claim left set.
        EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.download.part"))) << row.when;
        EXPECT_FALSE(fs::exists(f.slot("test-4s.bin"))) << row.when;
        EXPECT_FALSE(f.test.engine.shared->installing) << row.when;
    }
}

TEST(stem_Acceptance, RecordTextAndReplacement) {
    stem_models::Model model;
    model.id = "htdemucs-4s";
    // The time is passed in, which makes the whole text predictable. Keys come out in alphabetical
    // order, a quote in the version is escaped, and the digest keeps the case it was given in.
    EXPECT_EQ(acceptance_record_text(model, {"v\"1", "ABC", 1}, 1700000000),
              "{\n"
              "  \"acceptance\": {\n"
              "    \"acceptanceVersion\": 1,\n"
              "    \"licenceVersion\": \"v\\\"1\",\n"
              "    \"sha256\": \"ABC\"\n"
              "  },\n"
              "  \"acceptedAtUnixSeconds\": 1700000000,\n"
              "  \"modelId\": \"htdemucs-4s\"\n"
              "}");

    const auto dir = fresh_dir("acceptance");
    model.fileName = "pack.bin";
    model.sha256 = "abc";
    model.originUrl = "http://127.0.0.1:9/";
    model.licence.version = "v1";
    model.acceptanceVersion = 1;
    // An older record is in place first, so the write has to replace a file and then clear away
    // both its part file and its backup.
    write_bytes(dir / "pack.bin.acceptance.json", "old");
    // "ABC" is accepted for "abc", and the record keeps the accepted spelling, not the
    // catalogue's.
    ASSERT_TRUE(write_acceptance_record(dir, model, {"v1", "ABC", 1}));
    const auto record = nlohmann::json::parse(read_bytes(dir / "pack.bin.acceptance.json"));
    EXPECT_EQ(record["acceptance"]["sha256"], "ABC");
    EXPECT_EQ(record["modelId"], "htdemucs-4s");
    EXPECT_NEAR(record["acceptedAtUnixSeconds"].get<double>(),
                static_cast<double>(std::time(nullptr)), 5);
    EXPECT_FALSE(fs::exists(dir / "pack.bin.acceptance.part"));
    EXPECT_FALSE(fs::exists(dir / "pack.bin.acceptance.json.bak"));
    // The writer checks the acceptance itself, so a wrong licence version is refused here even
    // without the download command in front.
    EXPECT_EQ(write_acceptance_record(dir, model, {"v2", "abc", 1}).error(),
              "Accept the current licence before downloading.");
}

TEST(stem_Acceptance, ArgumentFormsAndFileNames) {
    // 4294967295 is the largest 32-bit value and must survive unchanged, while an unknown key is
    // ignored. The array form takes the same three values by position.
    auto object = parse_acceptance(nlohmann::json::parse(
        R"({"licenceVersion":"v1","sha256":"ab","acceptanceVersion":4294967295,"extra":true})"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->acceptanceVersion, 4294967295u);
    auto array = parse_acceptance(nlohmann::json::parse(R"(["v1","ab",3])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->licenceVersion, "v1");
    // In turn: a missing field, a negative number, one past the 32-bit maximum, a fraction, a
    // number where text belongs, and a value that is neither object nor array.
    for (const char* bad :
         {R"({"licenceVersion":"v1","sha256":"ab"})",
          R"({"licenceVersion":"v1","sha256":"ab","acceptanceVersion":-1})",
          R"({"licenceVersion":"v1","sha256":"ab","acceptanceVersion":4294967296})",
          R"({"licenceVersion":"v1","sha256":"ab","acceptanceVersion":1.5})",
          R"({"licenceVersion":1,"sha256":"ab","acceptanceVersion":1})", R"("text")"}) {
        EXPECT_FALSE(parse_acceptance(nlohmann::json::parse(bad))) << bad;
    }
    for (const char* name : {"a.b.c.bin", "model:1.bin", "x"})
        EXPECT_TRUE(is_bare_file_name(name)) << name;
    // A backslash and a drive prefix are refused on every platform, yet "model:1.bin" above
    // passes, so a colon alone is not the reason.
    for (const char* name : {"", ".", "..", "a/b.bin", "..\\x.bin", "C:model.bin", "/abs"}) {
        EXPECT_FALSE(is_bare_file_name(name)) << name;
    }
}

TEST(stem_Acceptance, InstallKeepsTheEarlierFileUntilTheNewOneIsInPlace) {
    const auto dir = fresh_dir("install");
    write_bytes(dir / "new", "new");
    // With no earlier target there is nothing to back up, and the install must still succeed. The
    // second install replaces a file and has to remove its backup afterwards.
    ASSERT_TRUE(install_downloaded_model(dir / "new", dir / "target"));
    EXPECT_EQ(read_bytes(dir / "target"), "new");
    write_bytes(dir / "newer", "newer");
    ASSERT_TRUE(install_downloaded_model(dir / "newer", dir / "target"));
    EXPECT_EQ(read_bytes(dir / "target"), "newer");
    EXPECT_FALSE(fs::exists(dir / "target.bak"));

    // The move fails (no source): the earlier file is put back and the move's error answers.
    EXPECT_EQ(install_downloaded_model(dir / "missing", dir / "target").error(),
              "No such file or directory (os error 2)");
    // Still the contents of the last good install, with no backup left over, so a failed move
    // costs the user nothing.
    EXPECT_EQ(read_bytes(dir / "target"), "newer");
    EXPECT_FALSE(fs::exists(dir / "target.bak"));
}

TEST(stem_HttpStatus, ReasonPhrases) {
    EXPECT_EQ(status_with_reason(404), "404 Not Found");
    EXPECT_EQ(status_with_reason(206), "206 Partial Content");
    // A code without a registered phrase still gives a readable text instead of a bare number.
    EXPECT_EQ(status_with_reason(299), "299 <unknown status code>");
}
