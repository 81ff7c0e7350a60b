/*
 * Runs splitter pack import and delete against real temporary directories, then checks the
 * returned status, the bytes left in the slots, the verified marker and the log. Each test builds
 * a Fixture, which pairs a three-entry catalogue with an engine rooted in a fresh directory, and
 * drops candidate files into its sources folder before importing them by path. The installing flag
 * and the jobs map live in the engine's shared state; tests set them by hand to provoke refusals,
 * and a registered job stays until the test clears it. One test calls import_model_file directly
 * so that it can force the file moves to fail.
 */
#include <gtest/gtest.h>

#include "model_fixtures.hpp"
#include "models/import_model.hpp"
#include "models/model_files.hpp"
#include "models/verified_marker.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/thread_executor.hpp"

using namespace stem_engine;
using namespace stem_engine::testing;
namespace fs = std::filesystem;

namespace {

// Catalogue sizes and hashes are computed from these very bytes. Importing the same bytes
// therefore matches the catalogue, while the other-seed weights are a sound pack that does not
// match.
std::unique_ptr<TestCatalogue> standard_catalogue() {
    return make_catalogue({onnx_bytes(64), four_stem_weights(), six_stem_weights(), "", false});
}

// A name that is not listed gives "?", so a missing entry shows up as a failed comparison instead
// of an exception.
std::string state_of(const nlohmann::ordered_json& status, const std::string& name) {
    for (const auto& entry : status["models"]) {
        if (entry["name"] == name) return entry["state"];
    }
    return "?";
}

// A missing entry also gives false, so a false expectation proves little alone; the tests check
// state_of for the same name first.
bool matches_of(const nlohmann::ordered_json& status, const std::string& name) {
    for (const auto& entry : status["models"]) {
        if (entry["name"] == name) return entry["matches_catalogue"];
    }
    return false;
}

// Members are initialised in declaration order, and sources must stay after test because its
// initialiser reads test.root.
struct Fixture {
    std::unique_ptr<TestCatalogue> catalogue = standard_catalogue();
    TestEngine test;
    ThreadExecutor pool;
    fs::path sources;

    // The name becomes a directory that make_engine empties first, so tests that may run at the
    // same time need different names.
    explicit Fixture(const std::string& name)
        : test(make_engine(name)), sources(test.root / "sources") {
        fs::create_directories(sources);
    }
    // Writing the same name again replaces the earlier contents, which lets a loop reuse one
    // candidate file.
    fs::path source(const std::string& name, const std::string& bytes) {
        write_bytes(sources / name, bytes);
        return sources / name;
    }
    // Only builds the path. The constructor does not create models_dir, so a test that writes into
    // a slot before any import has to create that directory first.
    fs::path slot(const std::string& file) const { return test.engine.models_dir / file; }
    // The default of 2^40 free bytes keeps the disk space check out of the way unless a test
    // lowers it.
    ModelCommandResult import(const std::string& location, std::uint64_t free_bytes = 1ull << 40) {
        return stems_import_model(test.engine, pool, location, setup_for(*catalogue, free_bytes));
    }
    ModelCommandResult remove(const std::string& id) {
        return stems_delete_model(test.engine, pool, id, setup_for(*catalogue));
    }
    // Expected to be false after a command returns, whether it succeeded or was refused, unless
    // the test set the flag itself.
    bool installing() const { return test.engine.shared->installing.load(); }
};

// The sink keeps a pointer to this object, so the destructor has to clear it before lines goes
// away.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        set_log_sink([this](LogLevel, std::string_view, std::string_view message) {
            lines.emplace_back(message);
        });
    }
    ~LogCapture() { set_log_sink({}); }
};

}  // namespace

// The source names say nothing about the target: "my download.bin" must end up as test-4s.bin, so
// the slot has to come from the contents.
TEST(stem_ModelImport, WeightFilesGoToTheSlotOfTheirStemCount) {
    Fixture f("import-slots");
    LogCapture log;
    const auto four = f.source("my download.bin", four_stem_weights());
    auto status = f.import(four.string());
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(state_of(*status, "test-4s"), "present");
    EXPECT_TRUE(matches_of(*status, "test-4s"));
    EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), four_stem_weights());
    EXPECT_EQ(read_bytes(four), four_stem_weights());  // the user's file is left alone
    // Only the last line is compared, which leaves the import free to log other lines before it.
    EXPECT_EQ(log.lines.back(),
              "Stem separation model imported to the 4-stem ggml slot ('test-4s') at '" +
                  f.slot("test-4s.bin").string() + "'");

    f.source("six stems.bin", six_stem_weights());
    // The %20 has to be decoded to the space in "six stems.bin", or the file would not be found.
    auto six = f.import("file://" + f.sources.string() + "/six%20stems.bin");
    ASSERT_TRUE(six) << six.error();
    EXPECT_EQ(state_of(*six, "test-6s"), "present");
    // Filling the six-stem slot must not disturb the pack already in the four-stem slot.
    EXPECT_EQ(state_of(*six, "test-4s"), "present");

    // Another sound four-stem file replaces the first: no backup left, a fresh marker.
    auto other = f.import(f.source("other.bin", four_stem_weights_other_seed()).string());
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(state_of(*other, "test-4s"), "present");
    // The replacement is a valid pack, hence present, but its hash is not the one in the
    // catalogue.
    EXPECT_FALSE(matches_of(*other, "test-4s"));
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.bak")));
    EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin")));
    const auto marker = read_verified_marker(f.slot("test-4s.bin"));
    ASSERT_TRUE(marker);
    // The marker must describe the new bytes; one kept from the first import would vouch for a
    // file that is gone.
    EXPECT_EQ(marker->sha256, sha256_hex(four_stem_weights_other_seed()));
    EXPECT_EQ(marker->size, four_stem_weights_other_seed().size());
    EXPECT_FALSE(f.installing());
}

// These packs are passed as paths and compared by file size and hash, so the test never loads them
// into a string.
TEST(stem_ModelImport, FullSizeGeneratedPacks) {
    Fixture f("import-full");
    for (const auto& [source, slot] : {std::pair{full_four_stem_weights(), "test-4s"},
                                       std::pair{full_six_stem_weights(), "test-6s"}}) {
        auto status = f.import(source.string());
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(state_of(*status, slot), "present") << slot;
        EXPECT_FALSE(matches_of(*status, slot)) << slot;  // not the catalogue's bytes
        const auto marker = read_verified_marker(f.slot(std::string(slot) + ".bin"));
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->size, fs::file_size(source));
        EXPECT_EQ(marker->sha256, hash_model_file(source).value());
    }
}

// A good pack is installed first so that each refusal has something it could damage. The pack and
// its marker are then compared byte for byte after every case.
TEST(stem_ModelImport, RefusedFilesLeaveTheSlotAlone) {
    Fixture f("import-refused");
    ASSERT_TRUE(f.import(f.source("good.bin", four_stem_weights()).string()));
    const std::string marker_before = read_bytes(verified_marker_path(f.slot("test-4s.bin")));
    const std::string weights = four_stem_weights();
    // The two ONNX cases differ in what gives them away: the 64-byte one has the catalogue's size
    // and only its hash is wrong, while the 100-byte one already has the wrong size. The truncated
    // pack keeps its valid start, so it is reported as damaged and not as something other than a
    // pack.
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
        ModelErrorKind kind;
    } cases[] = {
        {"truncated weight file", weights.substr(0, weights.size() / 2), std::string(kDamagedPack),
         ModelErrorKind::damaged},
        {"not a model", "just some text, long enough", not_a_pack_text(f.catalogue->entries),
         ModelErrorKind::not_a_pack},
        {"ONNX file not in the catalogue", onnx_bytes(64, 'k'), std::string(kNotCatalogueOnnx),
         ModelErrorKind::not_a_pack},
        {"ONNX file of another size", onnx_bytes(100), std::string(kNotCatalogueOnnx),
         ModelErrorKind::not_a_pack},
        {"legacy layout", weight_file(kMagicLegacy, {{{2, 3}, "w"}}),
         "This splitter pack format isn't supported yet. I'm planning to add it.",
         ModelErrorKind::failed},
    };
    // All cases share one fixture, so a staging file or claim left behind by one would also upset
    // those after it.
    for (const auto& c : cases) {
        const auto source = f.source("candidate.bin", c.bytes);
        auto result = f.import(source.string());
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().text, c.error) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what;
        EXPECT_EQ(read_bytes(source), c.bytes) << c.what;
        EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin"))) << c.what;
        // The ONNX slot was never filled, so a refused ONNX file must not make it appear.
        EXPECT_FALSE(fs::exists(f.slot("test-model.onnx"))) << c.what;
        EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), weights) << c.what;
        EXPECT_EQ(read_bytes(verified_marker_path(f.slot("test-4s.bin"))), marker_before) << c.what;
        EXPECT_FALSE(f.installing()) << c.what;
    }
}

// The entry is called test-onnx but its file is test-model.onnx: status is looked up by the first
// name and the slot by the second.
TEST(stem_ModelImport, OnnxFileMatchesItsCatalogueEntry) {
    Fixture f("import-onnx");
    auto status = f.import(f.source("export.onnx", onnx_bytes(64)).string());
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(state_of(*status, "test-onnx"), "present");
    EXPECT_TRUE(matches_of(*status, "test-onnx"));
    EXPECT_EQ(read_verified_marker(f.slot("test-model.onnx"))->sha256, sha256_hex(onnx_bytes(64)));
}

// The order of the steps matters: bad locations are tried while models_dir does not exist yet, so
// its absence shows they were refused before anything was created.
TEST(stem_ModelImport, ChecksBeforeAnyFileIsWritten) {
    Fixture f("import-checks");
    fs::create_directories(f.sources / "folder");
    EXPECT_EQ(f.import((f.sources / "folder").string()).error().text,
              "The selected file could not be read");
    EXPECT_EQ(f.import((f.sources / "missing.bin").string()).error().text,
              "The selected file could not be read");
    EXPECT_EQ(f.import("content://media/1").error().text,
              "Unsupported file location: content://media/1");
    EXPECT_FALSE(fs::exists(f.test.engine.models_dir));

    const auto source = f.source("pack.bin", four_stem_weights());
    // This is the exact limit, the pack size plus a fixed margin: one byte less is refused and the
    // value itself is accepted.
    const std::uint64_t needed = four_stem_weights().size() + 33'554'432;
    auto refused = f.import(source.string(), needed - 1);
    EXPECT_EQ(refused.error().text,
              "Not enough disk space to install the splitter pack. It needs about " +
                  std::to_string((needed + 999'999) / 1'000'000) + "MB free.");
    EXPECT_TRUE(fs::exists(f.test.engine.models_dir));  // created before the blocking work
    EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin")));
    EXPECT_TRUE(f.import(source.string(), needed));
    // Megabytes are decimal and rounded up as in the message above: 117'548'793 + 999'999 =
    // 118'548'792, which divided by 1'000'000 gives 118, where plain division would give 117.
    EXPECT_EQ(megabytes_rounded_up(117'548'793), 118u);

    register_job(f.test.engine, "job-1");
    EXPECT_EQ(f.import(source.string()).error().text,
              "Wait for the current separation to finish before adding a splitter pack.");
    EXPECT_FALSE(f.installing());
    // With the job gone, the refusals below can be put down to the installing flag.
    f.test.engine.shared->jobs.clear();

    f.test.engine.shared->installing = true;  // another pack operation holds the claim
    EXPECT_EQ(f.import(source.string()).error().text, "A splitter pack is already installing.");
    EXPECT_EQ(f.remove("test-4s").error().text, "A splitter pack is already installing.");
    // A refused command must not release a claim it did not take, so the flag set by the test is
    // still true.
    EXPECT_TRUE(f.installing());
}

// Here the slot is occupied and a .bak sits beside it, so the backup is stale. The import has to
// get past it when replacing the pack and must leave neither the backup nor the staging file.
TEST(stem_ModelImport, StaleStagingAndBackupFilesAreDealtWith) {
    Fixture f("import-stale");
    fs::create_directories(f.test.engine.models_dir);
    write_bytes(f.slot(".pending-import.bin"), "left over");
    write_bytes(f.slot("test-4s.bin.bak"), "stale backup");
    write_bytes(f.slot("test-4s.bin"), four_stem_weights_other_seed());
    auto status = f.import(f.source("pack.bin", four_stem_weights()).string());
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.bak")));
    EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin")));
    EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), four_stem_weights());
}

// A process that stops between moving the previous pack aside and moving the new one in
// (an import's swap or a download's install) leaves the previous pack as "<file>.bak" and
// the new file in staging; the next status read puts the previous pack back, and the next
// import clears a leftover staging copy.
TEST(stem_ModelImport, CrashBetweenTheTwoRenamesIsRecovered) {
    for (const char* staging : {".pending-import.bin", "test-4s.bin.download.part"}) {
        Fixture f("import-crash");
        ASSERT_TRUE(f.import(f.source("pack.bin", four_stem_weights()).string()));
        const auto marker_before = read_bytes(verified_marker_path(f.slot("test-4s.bin")));
        // The rename moves the pack but not its marker, giving the state after the first of the
        // two moves: marker present, slot empty, old pack in the .bak file.
        fs::rename(f.slot("test-4s.bin"), f.slot("test-4s.bin.bak"));
        // The staged bytes come from the other seed, so a restored pack cannot be confused with
        // the staged one.
        write_bytes(f.slot(staging), four_stem_weights_other_seed());

        auto status = stems_model_status(f.test.engine, f.pool, setup_for(*f.catalogue));
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(state_of(*status, "test-4s"), "present") << staging;
        EXPECT_TRUE(matches_of(*status, "test-4s")) << staging;
        EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), four_stem_weights()) << staging;
        EXPECT_EQ(read_bytes(verified_marker_path(f.slot("test-4s.bin"))), marker_before)
            << "fast path after restore";
        EXPECT_FALSE(fs::exists(f.slot("test-4s.bin.bak"))) << staging;
    }
    Fixture f("import-crash-staging");
    fs::create_directories(f.test.engine.models_dir);
    write_bytes(f.slot(".pending-import.bin"), four_stem_weights_other_seed());
    ASSERT_TRUE(f.import(f.source("six.bin", six_stem_weights()).string()));
    EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin")));
    // The leftover staging copy was a valid four-stem pack; clearing it must not install it.
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin")));
}

TEST(stem_ModelImport, FailedMoveIntoPlaceRestoresOrNamesTheBackup) {
    Fixture f("import-restore");
    const auto setup = setup_for(*f.catalogue);
    fs::create_directories(f.test.engine.models_dir);
    write_bytes(f.slot("test-4s.bin"), four_stem_weights());
    write_bytes(f.sources / "new.bin", four_stem_weights_other_seed());

    // Only the move into place fails here, so the old pack can be put back and the slot ends as it
    // began.
    auto restored = import_model_file(f.sources / "new.bin", f.test.engine.models_dir,
                                      f.test.engine, setup, {.fail_move_into_place = true});
    ASSERT_FALSE(restored);
    // rfind with position 0 tests for a prefix; the rest of the text is the reason for the failure
    // and is not compared.
    EXPECT_EQ(restored.error().text.rfind("Failed to move the model into place: ", 0), 0u)
        << restored.error();
    EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), four_stem_weights());
    EXPECT_FALSE(fs::exists(f.slot(".pending-import.bin")));

    LogCapture log;
    // With the restore failing too, the old pack survives only as the .bak file, and both the
    // error and the log have to name that path. This relies on the first attempt having put the
    // pack back.
    auto lost = import_model_file(f.sources / "new.bin", f.test.engine.models_dir, f.test.engine,
                                  setup, {.fail_move_into_place = true, .fail_restore = true});
    const auto backup = f.slot("test-4s.bin.bak").string();
    EXPECT_EQ(lost.error().text,
              "Import failed and the previous model could not be restored automatically.  Your "
              "previous model is "
              "preserved at '" +
                  backup + "'; restart the app or re-import to recover.");
    // Must stop the test when empty, because lines[0] is read next.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(
        log.lines[0].rfind(
            "Model import failed and the previous model could not be restored automatically; it "
            "is preserved at '" +
                backup + "': ",
            0),
        0u);
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin")));
    EXPECT_EQ(read_bytes(backup), four_stem_weights());

    // Reading the status repairs the slot from the backup. Index 1 is test-4s, the second model in
    // the catalogue.
    auto status = catalogue_model_statuses(f.test.engine, f.catalogue->entries);
    EXPECT_EQ(status.models[1].state, "present");
    EXPECT_EQ(read_bytes(f.slot("test-4s.bin")), four_stem_weights());
}

// Refusals come first, while the pack is still installed, so that each can be shown to leave it
// there.
TEST(stem_ModelDelete, RemovesPackAndMarkerOnly) {
    Fixture f("delete");
    LogCapture log;
    ASSERT_TRUE(f.import(f.source("pack.bin", four_stem_weights()).string()));
    write_bytes(f.slot("test-4s.bin.acceptance.json"), "{}");

    register_job(f.test.engine, "job-1");
    EXPECT_EQ(f.remove("test-4s").error().text,
              "Wait for the current separation to finish before removing a splitter pack.");
    EXPECT_TRUE(fs::exists(f.slot("test-4s.bin")));
    EXPECT_FALSE(f.installing());
    f.test.engine.shared->jobs.clear();

    // Ids are compared with case, so "Test-4s" does not reach the test-4s pack.
    EXPECT_EQ(f.remove("Test-4s").error().text, "Unknown model 'Test-4s'");
    EXPECT_TRUE(fs::exists(f.slot("test-4s.bin")));

    auto status = f.remove("test-4s");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(state_of(*status, "test-4s"), "absent");
    EXPECT_FALSE(fs::exists(f.slot("test-4s.bin")));
    EXPECT_FALSE(fs::exists(verified_marker_path(f.slot("test-4s.bin"))));
    // Deleting removes the pack and its marker but keeps the acceptance file next to them.
    EXPECT_TRUE(fs::exists(f.slot("test-4s.bin.acceptance.json")));
    const std::string line =
        "Stem separation model 'test-4s' deleted from '" + f.slot("test-4s.bin").string() + "'";
    EXPECT_EQ(log.lines.back(), line);

    // Nothing installed: a leftover marker goes and the line is still written.
    write_bytes(verified_marker_path(f.slot("test-6s.bin")), "4\n1\nx\n1\n");
    // Deleting a pack that is not installed counts as success and not as an error.
    auto again = f.remove("test-6s");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(state_of(*again, "test-6s"), "absent");
    EXPECT_FALSE(fs::exists(verified_marker_path(f.slot("test-6s.bin"))));
    EXPECT_EQ(log.lines.back(), "Stem separation model 'test-6s' deleted from '" +
                                    f.slot("test-6s.bin").string() + "'");
    EXPECT_FALSE(f.installing());
}
