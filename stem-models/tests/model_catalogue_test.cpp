/*
 * Checks the model catalogue from three sides: the parsed list that model_catalogue() shares
 * across the process, the JSON that model_to_json writes for one entry, and the errors that
 * read_catalogue_file returns for bad paths and bad text. Tests that need a changed model edit a
 * copy, because the shared catalogue must stay as loaded for the tests that follow in the same
 * process. The file tests work in a temporary folder that is removed afterwards. The override test
 * runs in a child process, since its environment variable has to be set before the catalogue is
 * first loaded.
 */
#include "stem_models/model_catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "stem_models/catalogue_json.hpp"

using stem_models::model_catalogue;
using stem_models::ModelFormat;

TEST(stem_ModelCatalogue, ShipsTheThreePacksInOrder) {
    const auto& models = model_catalogue().models;
    // A fatal assertion, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].id, "htdemucs-4s-onnx");
    EXPECT_EQ(models[0].fileName, "htdemucs_fp16weights.onnx");
    EXPECT_EQ(models[0].format, ModelFormat::onnx);
    EXPECT_EQ(models[0].sizeBytes, 165612636u);
    EXPECT_EQ(models[1].id, "htdemucs-4s");
    EXPECT_EQ(models[1].format, ModelFormat::ggml);
    EXPECT_EQ(models[1].sizeBytes, 83994361u);
    EXPECT_EQ(models[2].id, "htdemucs-6s");
    EXPECT_EQ(models[2].stemCount, 6u);
    EXPECT_EQ(models[2].sizeBytes, 54855129u);
    for (const auto& m : models) {
        EXPECT_EQ(m.acceptanceVersion, 1u);
        EXPECT_EQ(m.licence.name, "MIT Licence (Demucs)");
        EXPECT_EQ(m.licence.version, "demucs-mit-2023");
        // rfind with start position 0 can match only at the beginning, so a result of 0 means the
        // text starts with this line.
        EXPECT_EQ(m.licence.text.rfind("MIT License\n", 0), 0u);
        // A configured download address ends with the pack's file name.
        if (m.originUrl) {
            EXPECT_TRUE(m.originUrl->ends_with("/" + m.fileName));
        }
    }
    EXPECT_TRUE(stem_models::CATALOGUE_JSON.ends_with("}\n"));
}

TEST(stem_ModelCatalogue, IsParsedOnceAndSharedAcrossThreads) {
    // One slot per thread: the vector is never resized while they run and no two threads write the
    // same element, so no lock is needed. The joins below must come before the slots are read.
    std::vector<const stem_models::Manifest*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &model_catalogue(); });
    for (auto& t : threads) t.join();
    for (auto* m : seen) EXPECT_EQ(m, &model_catalogue());
}

TEST(stem_ModelCatalogue, WritesTheCatalogueKeysAndTheStemsInOrderWithoutExtras) {
    auto model = model_catalogue().models[1];
    // Clearing the address on the copy checks that a model without one still gets the key, written
    // as null instead of being left out.
    model.originUrl.reset();
    auto json = stem_models::model_to_json(model);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // The comparison is order-sensitive, and the expected order is not alphabetical, so the JSON
    // type has to keep insertion order. A key added to the writer must be added here at the same
    // position.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "label", "description", "fileName", "format",
                                        "stemCount", "stems", "sizeBytes", "sha256", "originUrl",
                                        "originLabel", "acceptanceVersion", "licence"}));
    EXPECT_TRUE(json["originUrl"].is_null());
    EXPECT_EQ(json["format"], "ggml");
    EXPECT_TRUE(json["sizeBytes"].is_number_unsigned());
    std::vector<std::string> licence_keys;
    for (auto it = json["licence"].begin(); it != json["licence"].end(); ++it)
        licence_keys.push_back(it.key());
    EXPECT_EQ(licence_keys, (std::vector<std::string>{"name", "version", "text"}));
}

// Only stemCount changes between cases while the id stays that of the four-stem pack, so the names
// must follow from the count. A count with no known layout, 5 here, gives an empty list and still
// writes the count itself.
TEST(stem_ModelCatalogue, NamesEachModelsStemsInOutputOrder) {
    auto model = model_catalogue().models[1];
    const struct {
        std::uint64_t count;
        std::vector<std::string> stems;
    } cases[] = {
        {4, {"drums", "bass", "other", "vocals"}},
        {6, {"drums", "bass", "other", "vocals", "guitar", "piano"}},
        {5, {}},
    };
    for (const auto& c : cases) {
        model.stemCount = c.count;
        const auto json = stem_models::model_to_json(model);
        EXPECT_EQ(json["stems"].get<std::vector<std::string>>(), c.stems) << c.count;
        EXPECT_EQ(json["stemCount"], c.count);
    }
}

namespace {

struct ScratchFolder {
    // Construct this only inside a running test: current_test_info() is null outside one. The test
    // name in the path keeps tests of the same run out of each other's folders.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tw-catalogue-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScratchFolder() { std::filesystem::create_directories(path); }
    // remove_all deletes a symbolic link itself and does not follow it, so the dangling link made
    // below is cleaned up too.
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

// A catalogue file that is not there is reported as missing, not as text that failed to
// parse; one that is there and broken still names where its text went wrong.
TEST(stem_ModelCatalogue, ACatalogueFileIsMissingUnreadableOrUnparsable) {
    using stem_models::CatalogueFault;
    ScratchFolder folder;
    const auto good = folder.path / "good.json";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is read back.
    std::ofstream(good) << stem_models::CATALOGUE_JSON;
    const auto broken = folder.path / "broken.json";
    std::ofstream(broken) << R"({"models": [{"id": "x", "format": "ONNX"}]})";
    const auto empty = folder.path / "empty.json";
    // The braces matter: with parentheses this would be parsed as the declaration of a stream
    // variable named empty, and no file would be created.
    std::ofstream{empty};
    const auto absent = folder.path / "absent.json";
    const auto dangling = folder.path / "dangling.json";
    // The link exists but its target was never created. It must count as missing, and the message
    // must name the link, not the target.
    std::filesystem::create_symlink(absent, dangling);
    const std::string named = "catalogue file named by TAMBLEWICK_STEMS_CATALOGUE";
    struct Case {
        std::filesystem::path path;
        CatalogueFault fault;
        std::string message;
    } cases[] = {
        {absent, CatalogueFault::missing, named + " is missing: " + absent.string()},
        {dangling, CatalogueFault::missing, named + " is missing: " + dangling.string()},
        {folder.path, CatalogueFault::unreadable,
         named + " cannot be read: " + folder.path.string() + ": not a regular file"},
        {broken, CatalogueFault::unparsable,
         named +
             " must parse: unknown variant `ONNX`, expected `ggml` or `onnx` at line 1 column 40"},
        {empty, CatalogueFault::unparsable,
         named + " must parse: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        const auto read = stem_models::read_catalogue_file(c.path);
        // Fatal, because calling error() on a result that holds a value is undefined behaviour.
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().fault, c.fault) << c.path;
        EXPECT_EQ(read.error().message, c.message) << c.path;
    }
    const auto read = stem_models::read_catalogue_file(good);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->models.size(), model_catalogue().models.size());
}

// The process-wide catalogue keeps the kind: read once, in a process of its own.
TEST(stem_ModelCatalogue, AMissingOverrideFileIsRaisedAsMissing) {
    // The threadsafe style starts the test binary afresh for the child, so the catalogue has not
    // been loaded there by an earlier test. A plain fork would inherit the copy already parsed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string absent = "/nonexistent/tw-catalogue.json";
            setenv(stem_models::kCatalogueOverrideVariable, absent.c_str(), 1);
            for (int call = 0; call < 2; ++call) {
                try {
                    (void)model_catalogue();
                    std::exit(1);
                } catch (const stem_models::CatalogueDefect& defect) {
                    if (defect.fault() != stem_models::CatalogueFault::missing ||
                        std::string(defect.what()) !=
                            "catalogue file named by TAMBLEWICK_STEMS_CATALOGUE is missing: " +
                                absent)
                        std::exit(2);
                }
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
