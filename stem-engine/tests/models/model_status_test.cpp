/*
 * Checks how the state of an installed model file is worked out, from its raw bytes up to the JSON
 * text. Tests build a small catalogue and an engine with its own models folder, write sound or
 * damaged files there, and read back state, digest and marker. A full check that passes writes a
 * marker beside the file with version, size, digest and modification time, and a later check with
 * matching size and time relies on it instead of hashing again. Tests therefore set times and
 * remove markers deliberately, and the order of those steps decides which path runs.
 */
#include "models/model_status.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "model_fixtures.hpp"
#include "models/model_files.hpp"
#include "models/verified_marker.hpp"
#include "stem_engine/log.hpp"

using namespace stem_engine;
using namespace stem_engine::testing;

namespace {

// Tests pick entries by position, so the order matters: entries[0] is the ONNX pack, entries[1]
// the four-stem pack and entries[2] the six-stem pack.
std::unique_ptr<TestCatalogue> standard_catalogue() {
    return make_catalogue({onnx_bytes(64), four_stem_weights(), six_stem_weights(), "", false});
}

// Returns a reference into the given status, so the status must outlive its use. Passing a
// temporary works below because the state is read within the same full expression.
const StemsModelEntry& entry_named(const StemsModelStatus& status, const std::string& name) {
    for (const auto& entry : status.models) {
        if (entry.name == name) return entry;
    }
    // A missing name throws rather than returning a dummy entry; GoogleTest turns the exception
    // into a failure of the running test.
    throw std::runtime_error("no entry " + name);
}

// Sets the file's modification time (seconds since the epoch).
void set_mtime(const std::filesystem::path& path, long seconds) {
    // The two fields are access time and modification time, both in whole seconds, so a marker
    // that stores nanoseconds ends in nine zeros for a file stamped here.
    struct utimbuf times {
        seconds, seconds
    };
    // A fatal assertion returns only from this helper. The calling test is marked as failed but
    // carries on with its next line.
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// stay where it was constructed, without being copied or moved; the destructor replaces the sink
// so that later log calls don't reach a dead object.
struct LogCapture {
    std::vector<std::pair<LogLevel, std::string>> lines;
    LogCapture() {
        set_log_sink([this](LogLevel level, std::string_view, std::string_view message) {
            lines.emplace_back(level, std::string(message));
        });
    }
    ~LogCapture() { set_log_sink({}); }
};

}  // namespace

// Compares the whole text, so key order, spacing and null versus quoted values are all part of the
// check. No pack file is written first, which is why the three states are absent with size_bytes
// 0, while expected_size_bytes comes from the catalogue (3 for the three-byte ONNX pack).
TEST(stem_ModelStatus, JsonOfAnEmptyFolderKeyForKey) {
    auto catalogue = make_catalogue({onnx_bytes(3), "", "", "http://127.0.0.1:9/x", false});
    auto test = make_engine("status-json");
    const auto text =
        serialize_model_status(catalogue_model_statuses(test.engine, catalogue->entries));
    const std::string dir = test.engine.models_dir.string();
    // Builds the nested catalogue object of one entry. The url argument is pasted in raw, so a
    // caller passes either a bare null or a string that already carries its JSON quotes; the other
    // text arguments get their quotes here.
    auto catalogue_json = [](const std::string& id, const std::string& label,
                             const std::string& file, const std::string& format, int stems,
                             int size, const std::string& sha, const std::string& url) {
        return R"({"id":")" + id + R"(","label":")" + label +
               R"(","description":"A test pack.","fileName":")" + file + R"(","format":")" +
               format + R"(","stemCount":)" + std::to_string(stems) + R"(,"stems":)" +
               (stems == 6 ? R"(["drums","bass","other","vocals","guitar","piano"])"
                           : R"(["drums","bass","other","vocals"])") +
               R"(,"sizeBytes":)" + std::to_string(size) + R"(,"sha256":")" + sha +
               R"(","originUrl":)" + url +
               R"(,"originLabel":"loopback","acceptanceVersion":1,"licence":{"name":"Test Licence","version":"test-1","text":"Use it."}})";
    };
    const std::string onnx_sha = sha256_hex(onnx_bytes(3));
    const std::string expected =
        R"({"models":[{"name":"test-onnx","state":"absent","format":"onnx","size_bytes":0,"expected_size_bytes":3,"catalogue":)" +
        catalogue_json("test-onnx", "4-Stem Test Pack", "test-model.onnx", "onnx", 4, 3, onnx_sha,
                       "null") +
        R"(,"matches_catalogue":false,"stem_count":4,"path":")" + dir + R"(/test-model.onnx"},)" +
        R"({"name":"test-4s","state":"absent","format":"ggml","size_bytes":0,"expected_size_bytes":0,"catalogue":)" +
        catalogue_json("test-4s", "4-Stem Test Pack", "test-4s.bin", "ggml", 4, 0, "",
                       R"("http://127.0.0.1:9/x")") +
        R"(,"matches_catalogue":false,"stem_count":4,"path":")" + dir + R"(/test-4s.bin"},)" +
        R"({"name":"test-6s","state":"absent","format":"ggml","size_bytes":0,"expected_size_bytes":0,"catalogue":)" +
        catalogue_json("test-6s", "6-Stem Test Pack", "test-6s.bin", "ggml", 6, 0, "", "null") +
        R"(,"matches_catalogue":false,"stem_count":6,"path":")" + dir +
        R"(/test-6s.bin"}],"sidecar_available":true})";
    EXPECT_EQ(text, expected);
}

// The engine is made without ONNX support in both passes; only the no_backend flag changes. That
// flag shows up in sidecar_available alone: the ggml files are still judged as present or absent,
// since their state describes the file and not the ability to run it.
TEST(stem_ModelStatus, FormatsWithoutAnEngineAreUnsupported) {
    auto catalogue = standard_catalogue();
    for (bool no_backend : {false, true}) {
        auto test = make_engine("status-unsupported", true, no_backend);
        std::filesystem::create_directories(test.engine.models_dir);
        write_bytes(test.engine.models_dir / "test-4s.bin", four_stem_weights());
        auto status = catalogue_model_statuses(test.engine, catalogue->entries);
        // No ONNX file has been written yet, so unsupported wins over absent. The second pass also
        // needs a folder without the damaged ONNX file that the first pass ends with, as that one
        // would read as corrupt.
        EXPECT_EQ(entry_named(status, "test-onnx").state, "unsupported");
        EXPECT_EQ(entry_named(status, "test-4s").state, "present");
        EXPECT_EQ(entry_named(status, "test-6s").state, "absent");
        EXPECT_EQ(status.sidecar_available, !no_backend);

        // A sound catalogue ONNX file is still unsupported; a damaged one is corrupt.
        write_bytes(test.engine.models_dir / "test-model.onnx", onnx_bytes(64));
        EXPECT_EQ(
            entry_named(catalogue_model_statuses(test.engine, catalogue->entries), "test-onnx")
                .state,
            "unsupported");
        // Same length, different fill byte, so the size alone can't reveal the damage. The
        // expected corrupt shows that bad content is reported ahead of the missing engine.
        write_bytes(test.engine.models_dir / "test-model.onnx", onnx_bytes(64, 'y'));
        EXPECT_EQ(
            entry_named(catalogue_model_statuses(test.engine, catalogue->entries), "test-onnx")
                .state,
            "corrupt");
    }
}

// Walks one file through four stages whose order matters, because each stage starts from the
// marker the earlier ones left: first check, damage hidden behind an unchanged size and time, a
// new time with good bytes, and a new time with a cut file.
TEST(stem_ModelStatus, SlowPathWritesTheMarkerAndTheFastPathTrustsIt) {
    auto catalogue = standard_catalogue();
    auto test = make_engine("status-marker");
    std::filesystem::create_directories(test.engine.models_dir);
    const auto path = test.engine.models_dir / "test-4s.bin";
    const std::string bytes = four_stem_weights();
    write_bytes(path, bytes);
    // A fixed time makes the marker text predictable: 1,700,000,000 seconds become
    // 1700000000000000000 nanoseconds on its fourth line.
    set_mtime(path, 1'700'000'000);

    auto first = model_status(test.engine, catalogue->entries[1], path, catalogue->entries);
    EXPECT_EQ(first.state, "present");
    EXPECT_TRUE(first.matches_catalogue);
    EXPECT_EQ(first.size_bytes, bytes.size());
    // The marker holds four lines in this order: format version, file size, SHA-256 in hex, and
    // modification time in nanoseconds.
    EXPECT_EQ(read_bytes(verified_marker_path(path)), "4\n" + std::to_string(bytes.size()) + "\n" +
                                                          sha256_hex(bytes) +
                                                          "\n1700000000000000000\n");

    // Same size and time, damaged data: the marker still vouches for it (no re-hash).
    std::string damaged = bytes;
    damaged[bytes.size() - 1] ^= 0x55;
    // Three bytes are cut off and three are appended, so the length equals the original again.
    // With a different length the marker would no longer apply and the fast path would not be
    // tested.
    damaged.resize(bytes.size() - 3);
    damaged.append(3, 'z');
    write_bytes(path, damaged);
    // Writing the file changed its modification time, so the old one has to be put back before the
    // check.
    set_mtime(path, 1'700'000'000);
    EXPECT_EQ(model_status(test.engine, catalogue->entries[1], path, catalogue->entries).state,
              "present");

    // Touched with the original bytes: slow path again, marker rewritten with the new time.
    write_bytes(path, bytes);
    set_mtime(path, 1'700'000'100);
    auto touched = model_status(test.engine, catalogue->entries[1], path, catalogue->entries);
    EXPECT_EQ(touched.state, "present");
    EXPECT_TRUE(touched.matches_catalogue);
    // The new time proves that the marker was rewritten: the file is 100 seconds younger than the
    // first marker said, and after this check both agree again.
    EXPECT_EQ(read_verified_marker(path)->mtime, static_cast<u128>(1'700'000'100) * 1'000'000'000u);

    // A cut file with a new time fails the slow path; the stale marker stays.
    write_bytes(path, bytes.substr(0, bytes.size() - 10));
    set_mtime(path, 1'700'000'200);
    EXPECT_EQ(model_status(test.engine, catalogue->entries[1], path, catalogue->entries).state,
              "corrupt");
    // A failed check neither deletes nor updates the marker. The leftover can't vouch for the cut
    // file, because its size and time both differ from what is on disk.
    EXPECT_EQ(read_verified_marker(path)->mtime, static_cast<u128>(1'700'000'100) * 1'000'000'000u);
}

// A four-stem slot accepts any file with a sound four-stem layout, even if its digest is not the
// catalogue's. State and matches_catalogue are therefore separate answers: the file from another
// seed is present but does not match.
TEST(stem_ModelStatus, GgmlSlotJudgedByStructureNotByDigest) {
    auto catalogue = standard_catalogue();
    auto test = make_engine("status-ggml");
    std::filesystem::create_directories(test.engine.models_dir);
    const auto four = test.engine.models_dir / "test-4s.bin";
    // One tensor record behind the legacy magic. The other cases fail through their content or
    // length; this one is here for its magic.
    const std::string legacy = weight_file(kMagicLegacy, {{{4, 2}, "w"}});
    struct Case {
        const char* what;
        std::string bytes;
        const char* state;
        bool matches;
    } cases[] = {
        {"another sound four-stem file", four_stem_weights_other_seed(), "present", false},
        {"six-stem file in the four-stem slot", six_stem_weights(), "corrupt", false},
        {"legacy layout", legacy, "corrupt", false},
        {"cut inside the last tensor",
         four_stem_weights().substr(0, four_stem_weights().size() - 1), "corrupt", false},
        {"empty", "", "corrupt", false},
        {"the catalogue ONNX file", onnx_bytes(64), "corrupt", false},
    };
    for (const auto& c : cases) {
        // The first case passes and so writes a marker for the shared path. Clearing it before
        // each case makes sure that the bytes just written are judged, not an earlier verdict.
        std::filesystem::remove(verified_marker_path(four));
        write_bytes(four, c.bytes);
        auto entry = model_status(test.engine, catalogue->entries[1], four, catalogue->entries);
        EXPECT_EQ(entry.state, c.state) << c.what;
        EXPECT_EQ(entry.matches_catalogue, c.matches) << c.what;
        // The size is that of the file on disk and is filled in for corrupt files too, down to 0
        // for the empty one.
        EXPECT_EQ(entry.size_bytes, c.bytes.size()) << c.what;
    }
    // The other sound file's marker records that file's own digest.
    write_bytes(four, four_stem_weights_other_seed());
    model_status(test.engine, catalogue->entries[1], four, catalogue->entries);
    // The digest stored is that of the file itself, not the one the catalogue lists, so a marker
    // doesn't turn a different but sound pack into the catalogue's.
    EXPECT_EQ(read_verified_marker(four)->sha256, sha256_hex(four_stem_weights_other_seed()));
}

// Unlike a ggml slot, an ONNX slot has no structural fallback: one changed byte makes the file
// corrupt. Both settings of the catalogue's last flag must lead to the same verdicts.
TEST(stem_ModelStatus, OnnxSlotNeedsTheExactCatalogueFile) {
    auto test = make_engine("status-onnx");
    std::filesystem::create_directories(test.engine.models_dir);
    const auto path = test.engine.models_dir / "test-model.onnx";
    for (bool upper : {false, true}) {
        auto catalogue =
            make_catalogue({onnx_bytes(64), four_stem_weights(), six_stem_weights(), "", upper});
        write_bytes(path, onnx_bytes(64));
        // The second pass uses the same path, so the marker from the first pass has to go before
        // the full check can run again.
        std::filesystem::remove(verified_marker_path(path));
        auto first = model_status(test.engine, catalogue->entries[0], path, catalogue->entries);
        EXPECT_EQ(first.state, "present");
        EXPECT_TRUE(first.matches_catalogue);
        // The second call finds the marker that the first one wrote, so this covers the fast path
        // for the same file.
        EXPECT_EQ(model_status(test.engine, catalogue->entries[0], path, catalogue->entries).state,
                  "present");

        std::string changed = onnx_bytes(64);
        // The length stays 64, so only the digest can tell the files apart. The new time set below
        // keeps the earlier marker from vouching for the changed bytes.
        changed[40] = 'q';
        write_bytes(path, changed);
        set_mtime(path, 1'600'000'000);
        EXPECT_EQ(model_status(test.engine, catalogue->entries[0], path, catalogue->entries).state,
                  "corrupt");
    }
}

// Separates two kinds of refusal. Bytes whose magic or record fields can't belong to a pack are
// not_a_pack, while records that read well but end too early or too late are damaged. Files that
// look like ONNX get their own text, though the kind is still not_a_pack.
TEST(stem_ModelFiles, StructureWalkTexts) {
    auto catalogue = standard_catalogue();
    const auto dir = fresh_dir("walk");
    // Three tensors, one of them without dimensions, which the walk must accept. The last one
    // holds five elements, so cutting a single byte lands inside its data.
    const std::string good =
        weight_file(kMagicFourStems, {{{3, 2}, "a"}, {{}, "scalar"}, {{5}, "b"}});
    const std::string not_a_pack = not_a_pack_text(catalogue->entries);
    struct Case {
        const char* what;
        std::string bytes;
        // The value "six" is a marker for the loop below and not an error text: it stands for
        // success with a six-stem layout.
        std::string error;  // empty: a four-stem layout
        ModelErrorKind kind = ModelErrorKind::failed;
    } cases[] = {
        {"sound records", good, ""},
        {"six-stem magic", weight_file(kMagicSixStems, {{{2}, "x"}}), "six"},
        {"n_dims 5", weight_file(kMagicFourStems, {{{1, 1, 1, 1, 1}, "a"}}), not_a_pack,
         ModelErrorKind::not_a_pack},
        {"name_len 513", weight_file(kMagicFourStems, {{{1}, std::string(513, 'n')}}), not_a_pack,
         ModelErrorKind::not_a_pack},
        {"negative dimension", weight_file(kMagicFourStems, {{{2, -1}, "a"}}), not_a_pack,
         ModelErrorKind::not_a_pack},
        {"2^34 + 1 elements",
         weight_file(kMagicFourStems, {{{131072, 131073}, "", false}}) + std::string(64, 'd'),
         not_a_pack, ModelErrorKind::not_a_pack},
        {"cut inside the last tensor", good.substr(0, good.size() - 1), std::string(kDamagedPack),
         ModelErrorKind::damaged},
        {"one byte after the last record", good + "z", std::string(kDamagedPack),
         ModelErrorKind::damaged},
        {"empty", "", not_a_pack, ModelErrorKind::not_a_pack},
        {"unknown magic", "abcdefghijkl", not_a_pack, ModelErrorKind::not_a_pack},
        {"five bytes starting with 0x08", onnx_bytes(5), std::string(kNotCatalogueOnnx),
         ModelErrorKind::not_a_pack},
        {"ONNX of the catalogue size, other bytes", onnx_bytes(64, 'k'),
         std::string(kNotCatalogueOnnx), ModelErrorKind::not_a_pack},
    };
    for (const auto& c : cases) {
        const auto path = dir / "file.bin";
        write_bytes(path, c.bytes);
        auto inspection = inspect_model_file(path, catalogue->entries);
        if (c.error.empty() || c.error == "six") {
            ASSERT_TRUE(inspection) << c.what << ": " << inspection.error();
            // The result is a variant, and std::get throws if it holds an OnnxMatch, so a wrong
            // alternative fails the test as well.
            EXPECT_EQ(std::get<GgmlLayout>(*inspection),
                      c.error.empty() ? GgmlLayout::four_stems : GgmlLayout::six_stems);
        } else {
            ASSERT_FALSE(inspection) << c.what;
            EXPECT_EQ(inspection.error().text, c.error) << c.what;
            EXPECT_EQ(inspection.error().kind, c.kind) << c.what;
        }
    }
    write_bytes(dir / "file.bin", onnx_bytes(64));
    auto onnx = inspect_model_file(dir / "file.bin", catalogue->entries);
    ASSERT_TRUE(onnx);
    // Compares addresses: the match points at the entry within the span passed in, so the
    // catalogue has to outlive the inspection result.
    EXPECT_EQ(std::get<OnnxMatch>(*onnx).entry, &catalogue->entries[0]);
    EXPECT_EQ(std::get<OnnxMatch>(*onnx).sha256, sha256_hex(onnx_bytes(64)));
    // A file that can't be opened is an io error, kept apart from not_a_pack so that a read
    // problem is not blamed on the content.
    const auto missing = inspect_model_file(dir / "missing.bin", catalogue->entries);
    EXPECT_EQ(missing.error().text, kUnreadableFile);
    EXPECT_EQ(missing.error().kind, ModelErrorKind::io);
}

// A file that is no pack is refused with the names of the files that are, so a user who
// picked the wrong one of a download knows which to take.
TEST(stem_ModelFiles, TheNotAPackRefusalNamesTheCatalogueFiles) {
    auto catalogue = standard_catalogue();
    const std::span<const CatalogueEntry> entries = catalogue->entries;
    std::string names;
    // No separator goes before the first name, " or " before the last and a comma before those
    // between, which gives "test-model.onnx, test-4s.bin or test-6s.bin". Testing for the first
    // name first keeps a list of one free of " or ".
    for (std::size_t i = 0; i < entries.size(); ++i)
        names += (i == 0 ? "" : i + 1 == entries.size() ? " or " : ", ") + entries[i].file_name;
    // With fewer than three entries the comma form would not occur, and the comparison below would
    // leave it untested.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(not_a_pack_text(entries),
              "This file isn't a splitter pack I can read. Choose the "
              "pack file itself: " +
                  names + ".");
    EXPECT_EQ(not_a_pack_text(entries.first(1)),
              "This file isn't a splitter pack I can read. "
              "Choose the pack file itself: " +
                  entries[0].file_name + ".");
    // With no names to offer, the text falls back to general advice instead of ending in an empty
    // list.
    EXPECT_EQ(not_a_pack_text({}),
              "This file isn't a splitter pack I can read. Check you chose the right .bin file.");
}

TEST(stem_ModelFiles, HashReadsWholeFilesInPieces) {
    const auto dir = fresh_dir("hash");
    // 3,145,745 bytes: three full mebibytes and a tail of 17, so a reader that drops a short last
    // piece gets a different digest.
    std::string bytes(3 * 1'048'576 + 17, '\0');
    // The product alone repeats every 256 bytes. The shifted term moves the pattern on after each
    // 2048, so neighbouring stretches of that length differ.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 11));
    write_bytes(dir / "big.bin", bytes);
    EXPECT_EQ(hash_model_file(dir / "big.bin").value(), sha256_hex(bytes));
    write_bytes(dir / "abc.bin", "abc");
    // A literal digest checks the result without going through sha256_hex, which the comparison
    // above depends on.
    EXPECT_EQ(hash_model_file(dir / "abc.bin").value(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hash_model_file(dir / "none.bin").error(),
              "Failed to open '" + (dir / "none.bin").string() +
                  "': No such file or directory (os error 2)");
}

// Covers what the parser forgives and what it refuses. Signs, spaces around numbers, CRLF endings
// and extra lines are accepted, and the time may be missing. A bad size, a missing digest, a
// leading blank line or a byte that isn't valid UTF-8 discards the whole marker.
TEST(stem_VerifiedMarker, ReadsOnlyCompleteCurrentMarkers) {
    const auto dir = fresh_dir("marker");
    const auto model = dir / "m.bin";
    write_bytes(model, "data");
    struct Case {
        const char* text;
        bool present;
        std::uint32_t version;
        std::uint64_t size;
        const char* sha;
        bool has_mtime;
    } cases[] = {
        {"4\n10\nabc\n123\n", true, 4, 10, "abc", true},
        {"+4\r\n 10 \r\nabc\r\n123\r\nextra\n", true, 4, 10, "abc", true},
        {"4\n10\nabc\n", true, 4, 10, "abc", false},
        {"4\n10\nabc\n\n", true, 4, 10, "abc", false},
        {"deadbeef\n", true, 0, 0, "deadbeef", false},
        {"+\n", true, 0, 0, "+", false},
        {"4\nten\nabc\n1\n", false, 0, 0, "", false},
        {"4\n10\n", false, 0, 0, "", false},
        {"\n4\n10\nabc\n1\n", false, 0, 0, "", false},
        {"4\n10\n\xff\n1\n", false, 0, 0, "", false},
    };
    for (const auto& c : cases) {
        write_bytes(verified_marker_path(model), c.text);
        auto marker = read_verified_marker(model);
        ASSERT_EQ(marker.has_value(), c.present) << c.text;
        if (!marker) continue;
        EXPECT_EQ(marker->version, c.version) << c.text;
        EXPECT_EQ(marker->size, c.size) << c.text;
        EXPECT_EQ(marker->sha256, c.sha) << c.text;
        EXPECT_EQ(marker->mtime.has_value(), c.has_mtime) << c.text;
    }
    // The 4 is the size of "data" in bytes, not the marker version.
    write_verified_marker(model, 4, "abc");
    auto written = read_verified_marker(model);
    ASSERT_TRUE(written);
    EXPECT_TRUE(verified_marker_matches(*written, model, 4));
    EXPECT_FALSE(verified_marker_matches(*written, model, 5));
    // Size and time still fit after this change, so the refusal below comes from the version
    // alone.
    written->version = 3;
    EXPECT_FALSE(verified_marker_matches(*written, model, 4));
}

// A backup next to a missing model is moved into place, judged like any other file and logged
// once. With a model already there the backup is left alone.
TEST(stem_ModelStatus, BackupIsPutBackOnlyWhenTheModelIsMissing) {
    auto catalogue = standard_catalogue();
    auto test = make_engine("status-recover");
    std::filesystem::create_directories(test.engine.models_dir);
    const auto four = test.engine.models_dir / "test-4s.bin";
    const auto backup = test.engine.models_dir / "test-4s.bin.bak";
    LogCapture log;
    write_bytes(backup, four_stem_weights());
    auto restored = model_status(test.engine, catalogue->entries[1], four, catalogue->entries);
    EXPECT_EQ(restored.state, "present");
    EXPECT_FALSE(std::filesystem::exists(backup));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].second,
              "Recovered a model left in '" + backup.string() + "' by an interrupted import");

    // Deliberately not a pack: if it replaced the model, the state would no longer be present. The
    // unchanged line count shows that no second recovery was logged.
    write_bytes(backup, "old");
    EXPECT_EQ(model_status(test.engine, catalogue->entries[1], four, catalogue->entries).state,
              "present");
    EXPECT_EQ(read_bytes(backup), "old");
    EXPECT_EQ(log.lines.size(), 1u);
}

// A null entry asks for whichever pack is installed, while a pointer asks for that one only. The
// error text follows this choice, naming the pack only when one was requested.
TEST(stem_ModelStatus, InstallCheckPicksTheFirstPresentPack) {
    auto catalogue = standard_catalogue();
    auto test = make_engine("status-check");
    std::filesystem::create_directories(test.engine.models_dir);
    EXPECT_EQ(check_model_installed(test.engine, nullptr, catalogue->entries).error().text,
              "No splitter pack is installed.");
    EXPECT_EQ(
        check_model_installed(test.engine, &catalogue->entries[2], catalogue->entries).error().text,
        "The 6-Stem Test Pack isn't installed.");
    // Four-stem bytes in the six-stem slot are corrupt, and a corrupt file counts as not
    // installed, with the same text as a missing one.
    write_bytes(test.engine.models_dir / "test-6s.bin", four_stem_weights());
    EXPECT_EQ(
        check_model_installed(test.engine, &catalogue->entries[2], catalogue->entries).error().text,
        "The 6-Stem Test Pack isn't installed.");
    write_bytes(test.engine.models_dir / "test-4s.bin", four_stem_weights());
    auto picked = check_model_installed(test.engine, nullptr, catalogue->entries);
    ASSERT_TRUE(picked);
    // The ONNX file is absent and the six-stem file is corrupt, so the search has to pass over
    // entries that are not present to reach this one.
    EXPECT_EQ(picked->entry, &catalogue->entries[1]);
    EXPECT_EQ(picked->path, test.engine.models_dir / "test-4s.bin");

    // An engine without ONNX support gives a different answer from a missing file, although no
    // ONNX file was written here either.
    auto ggml_only = make_engine("status-check-ggml", true);
    EXPECT_EQ(check_model_installed(ggml_only.engine, &catalogue->entries[0], catalogue->entries)
                  .error()
                  .text,
              "This splitter pack can't run on this device.");
}
