#pragma once
// The ONNX backend itself, over a loaded runtime (tests build it over the library they
// load; the program goes through load_onnx_backend).

#include <memory>

#include "lib/ort_runtime.hpp"
#include "stem_engine/separation_backend.hpp"
#include "stem_onnx/onnx_backend.hpp"

namespace stem_onnx {

class OnnxBackend final : public stem_engine::SeparationBackend {
public:
    OnnxBackend(std::shared_ptr<const OrtRuntime> runtime, stem_engine::BackendOptions options,
                bool extra_session_options = false);

    stem_engine::SeparationResult separate(
        const stem_engine::SeparationRequest& request,
        stem_engine::SeparationProgressCallback& progress) const override;
    std::string name() const override { return "onnx"; }
    stem_engine::BackendOptions options() const override { return options_; }
    stem_engine::BackendOptions options_for_format(stem_engine::ModelFormat) const override {
        return options_;
    }
    bool supports_format(stem_engine::ModelFormat format) const override {
        return format == stem_engine::ModelFormat::onnx;
    }

    // The runtime's intra-operator threads for a job asking for `requested` (0: none).
    std::size_t intra_op_threads(std::size_t requested) const;

private:
    std::shared_ptr<const OrtRuntime> runtime_;
    stem_engine::BackendOptions options_;
    bool extra_session_options_;
};

}  // namespace stem_onnx
