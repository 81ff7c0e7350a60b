#pragma once
// Holds at most one backend per model format and forwards each call to the one that
// serves the model's format.

#include <memory>
#include <optional>

#include "stem_engine/separation_backend.hpp"

namespace stem_engine {

// The format of a model file: the catalogue model with that file name, else the
// extension ("bin"/"ggml" -> ggml, "onnx" -> onnx, letter case ignored).
std::optional<ModelFormat> model_format_for_path(const std::string& model_path);

class EngineDispatch final : public SeparationBackend {
public:
    EngineDispatch(std::shared_ptr<const SeparationBackend> ggml_backend,
                   std::shared_ptr<const SeparationBackend> onnx_backend);

    SeparationResult separate(const SeparationRequest& request,
                              SeparationProgressCallback& progress) const override;
    std::string name() const override;
    BackendOptions options() const override;
    BackendOptions options_for_format(ModelFormat format) const override;
    bool supports_format(ModelFormat format) const override;

private:
    const std::shared_ptr<const SeparationBackend>& slot(ModelFormat format) const;
    std::shared_ptr<const SeparationBackend> ggml_backend_;
    std::shared_ptr<const SeparationBackend> onnx_backend_;
};

}  // namespace stem_engine
