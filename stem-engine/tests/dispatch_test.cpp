/*
 * Checks how a model path maps to a format and how EngineDispatch uses that format to pick one of
 * two backends. Recording fakes take the place of real engines, so after a run the tests can read
 * back which fake received the request. The dispatch is then built with one slot null and with
 * both null, to pin the name, options and error texts it gives when no backend fits.
 */
#include <gtest/gtest.h>

#include "stem_engine/engine_dispatch.hpp"

using namespace stem_engine;

namespace {

class FakeBackend final : public SeparationBackend {
public:
    FakeBackend(std::string name, ModelFormat format, BackendOptions options)
        : name_(std::move(name)), format_(format), options_(options) {}
    SeparationResult separate(const SeparationRequest& request,
                              SeparationProgressCallback& progress) const override {
        // The interface makes this method const, so the two recorded fields are mutable.
        last_model = request.model_path;
        last_threads = request.threads;
        progress(0.5f);
        return {};
    }
    std::string name() const override { return name_; }
    BackendOptions options() const override { return options_; }
    BackendOptions options_for_format(ModelFormat) const override { return options_; }
    bool supports_format(ModelFormat f) const override { return f == format_; }
    mutable std::string last_model;
    mutable std::size_t last_threads = 0;

private:
    std::string name_;
    ModelFormat format_;
    BackendOptions options_;
};

SeparationResult run(const EngineDispatch& dispatch, const std::string& model) {
    // An atomic can't be copied, so the request refers to this local, which has to outlive the
    // separate call. The trailing 3 is the thread count that the fake records.
    std::atomic<bool> cancel{false};
    SeparationRequest request{std::nullopt, model, "/job/input.wav", "/job", cancel, 3};
    SeparationProgressCallback progress = [](float) {};
    return dispatch.separate(request, progress);
}

}  // namespace

TEST(stem_ModelFormat, CatalogueNamesFirstThenExtension) {
    struct {
        std::string path;
        std::optional<ModelFormat> format;
    } cases[] = {
        {"/m/htdemucs_fp16weights.onnx", ModelFormat::onnx},
        {"/m/ggml-model-htdemucs-6s-f16.bin", ModelFormat::ggml},
        {"/m/my-model.BIN", ModelFormat::ggml},
        {"/m/x.GGML", ModelFormat::ggml},
        {"/m/x.Onnx", ModelFormat::onnx},
        {"/m/HTDEMUCS_FP16WEIGHTS.onnx", ModelFormat::onnx},
        {"/m/model", std::nullopt},
        {"/m/.onnx", std::nullopt},
        {"/m/model.onnx.part", std::nullopt},
        {"/m/model.pt", std::nullopt},
        {"/m/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(model_format_for_path(c.path), c.format) << c.path;
}

TEST(stem_EngineDispatch, ForwardsByFormatAndAnswersForEmptySlots) {
    auto ggml =
        std::make_shared<FakeBackend>("in-process", ModelFormat::ggml, BackendOptions{12.0, 2, 2});
    auto onnx = std::make_shared<FakeBackend>("onnx", ModelFormat::onnx,
                                              BackendOptions{std::nullopt, 4, 8});

    EngineDispatch both(ggml, onnx);
    EXPECT_EQ(both.name(), "dispatch:ggml+onnx");
    // With both slots filled, the general options come from the onnx backend, while
    // options_for_format picks by format.
    EXPECT_EQ(both.options(), onnx->options());
    EXPECT_EQ(both.options_for_format(ModelFormat::ggml), ggml->options());
    ASSERT_TRUE(run(both, "/m/htdemucs_fp16weights.onnx"));
    EXPECT_EQ(onnx->last_model, "/m/htdemucs_fp16weights.onnx");
    EXPECT_EQ(onnx->last_threads, 3u);
    ASSERT_TRUE(run(both, "/m/ggml-model-htdemucs-4s-f16.bin"));
    EXPECT_EQ(ggml->last_model, "/m/ggml-model-htdemucs-4s-f16.bin");
    // An unrecognised path fails with its own message that quotes the path; a known format with an
    // empty slot gets the device message instead.
    EXPECT_EQ(run(both, "/m/model.pt").error().text,
              "Could not tell which engine runs '/m/model.pt'");

    EngineDispatch only_ggml(ggml, nullptr);
    EXPECT_EQ(only_ggml.name(), "dispatch:ggml");
    EXPECT_FALSE(only_ggml.supports_format(ModelFormat::onnx));
    // The onnx slot is empty, so the options of the one backend present are returned, even though
    // supports_format says no.
    EXPECT_EQ(only_ggml.options_for_format(ModelFormat::onnx), ggml->options());
    EXPECT_EQ(run(only_ggml, "/m/htdemucs_fp16weights.onnx").error().text,
              "This splitter pack can't run on this device.");

    EngineDispatch none(nullptr, nullptr);
    EXPECT_EQ(none.name(), "dispatch:none");
    EXPECT_FALSE(none.supports_format(ModelFormat::ggml));
    EXPECT_FALSE(none.supports_format(ModelFormat::onnx));
    // With no backend at all, the options still hold 1 and 1 rather than zeros.
    EXPECT_EQ(none.options(), (BackendOptions{std::nullopt, 1, 1}));
    EXPECT_EQ(none.options_for_format(ModelFormat::onnx), (BackendOptions{std::nullopt, 1, 1}));
    EXPECT_EQ(run(none, "/m/ggml-model-htdemucs-4s-f16.bin").error().text,
              "This splitter pack can't run on this device.");
    EXPECT_EQ(EngineDispatch(nullptr, onnx).name(), "dispatch:onnx");
}
