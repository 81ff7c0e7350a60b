#include "stem_models/model_catalogue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "stem_models/catalogue_json.hpp"

using stem_models::model_catalogue;
using stem_models::ModelFormat;

TEST(stem_ModelCatalogue, ShipsTheThreePacksInOrder) {
    const auto& models = model_catalogue().models;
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
        EXPECT_EQ(m.licence.text.rfind("MIT License\n", 0), 0u);
        // A configured download address ends with the pack's file name.
        if (m.originUrl) {
            EXPECT_TRUE(m.originUrl->ends_with("/" + m.fileName));
        }
    }
    EXPECT_TRUE(stem_models::CATALOGUE_JSON.ends_with("}\n"));
}

TEST(stem_ModelCatalogue, IsParsedOnceAndSharedAcrossThreads) {
    std::vector<const stem_models::Manifest*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &model_catalogue(); });
    for (auto& t : threads) t.join();
    for (auto* m : seen) EXPECT_EQ(m, &model_catalogue());
}

TEST(stem_ModelCatalogue, WritesTwelveKeysInOrderWithoutExtras) {
    auto model = model_catalogue().models[1];
    model.originUrl.reset();
    auto json = stem_models::model_to_json(model);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "description", "fileName", "format",
                                              "stemCount", "sizeBytes", "sha256", "originUrl",
                                              "originLabel", "acceptanceVersion", "licence"}));
    EXPECT_TRUE(json["originUrl"].is_null());
    EXPECT_EQ(json["format"], "ggml");
    EXPECT_TRUE(json["sizeBytes"].is_number_unsigned());
    std::vector<std::string> licence_keys;
    for (auto it = json["licence"].begin(); it != json["licence"].end(); ++it)
        licence_keys.push_back(it.key());
    EXPECT_EQ(licence_keys, (std::vector<std::string>{"name", "version", "text"}));
}
