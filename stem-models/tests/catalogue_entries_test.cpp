/*
 * Checks that the entries derived from the catalogue match its models, and that stem lists,
 * lookups and digest comparison behave as their callers expect. The order and lookup tests read
 * the process-wide catalogue, so they depend on which models it holds; the others bring their own
 * data.
 */
#include "stem_models/catalogue_entries.hpp"

#include <gtest/gtest.h>

#include "stem_models/model_catalogue.hpp"

using namespace stem_models;

TEST(stem_CatalogueEntries, FollowCatalogueOrderAndAreBuiltOnce) {
    const auto& entries = catalogue_entries();
    // Equal addresses show that the second call did not build a new list.
    EXPECT_EQ(&entries, &catalogue_entries());
    const auto& models = model_catalogue().models;
    ASSERT_EQ(entries.size(), models.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, models[i].id);
        // Compares pointers: an entry must refer to the model inside the manifest, not to a copy.
        EXPECT_EQ(entries[i].model, &models[i]);
        EXPECT_EQ(entries[i].file_name, models[i].fileName);
        EXPECT_EQ(entries[i].stems.size(), models[i].stemCount);
    }
}

TEST(stem_CatalogueEntries, SixStemListExtendsTheFourStemList) {
    auto four = stems_for_count(4);
    auto six = stems_for_count(6);
    ASSERT_EQ(four.size(), 4u);
    ASSERT_EQ(six.size(), 6u);
    const char* keys[] = {"drums", "bass", "other", "vocals", "guitar", "piano"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(six[i].key, keys[i]);
        // The position is part of the file name, so index 4 gives "target_4_guitar.wav".
        EXPECT_EQ(six[i].file_name, "target_" + std::to_string(i) + "_" + keys[i] + ".wav");
        if (i < 4) {
            EXPECT_EQ(four[i].file_name, six[i].file_name);
        }
    }
}

TEST(stem_CatalogueEntries, RejectsOtherStemCounts) {
    Manifest manifest;
    Model model;
    model.id = "x";
    model.stemCount = 5;
    manifest.models.push_back(model);
    // Checks the exception's type; the second call below catches it to compare the message.
    EXPECT_THROW(build_catalogue_entries(manifest), UnsupportedStemCount);
    try {
        build_catalogue_entries(manifest);
    } catch (const UnsupportedStemCount& e) {
        EXPECT_STREQ(e.what(), "Unsupported catalogue stem count");
    }
}

TEST(stem_CatalogueEntries, LookupsAreExact) {
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(find_catalogue_model("htdemucs-6s"), nullptr);
    EXPECT_EQ(find_catalogue_model("htdemucs-6s")->stem_count, 6u);
    EXPECT_EQ(find_catalogue_model("HTDEMUCS-6S"), nullptr);
    EXPECT_EQ(find_catalogue_model(" htdemucs-6s"), nullptr);
    EXPECT_EQ(find_catalogue_model("ggml-model-htdemucs-6s-f16.bin"), nullptr);
    EXPECT_EQ(find_catalogue_model(""), nullptr);
    ASSERT_NE(find_model_by_file_name("htdemucs_fp16weights.onnx"), nullptr);
    EXPECT_EQ(find_model_by_file_name("HTDEMUCS_FP16WEIGHTS.onnx"), nullptr);
}

TEST(stem_CatalogueEntries, DigestsCompareWithoutLetterCase) {
    EXPECT_TRUE(sha256_equal("ABCdef01", "abcDEF01"));
    EXPECT_FALSE(sha256_equal("abc", "abd"));
    // A matching prefix is not enough; the lengths must agree too.
    EXPECT_FALSE(sha256_equal("abc", "abcd"));
}
