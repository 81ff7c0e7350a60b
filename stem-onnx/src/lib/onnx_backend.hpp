#pragma once
// The separation backend for ONNX models: the four-stem export of the Demucs network run
// by ONNX Runtime over overlapping segments of the prepared input.

#include <memory>

#include "backend/separation_backend.hpp"
#include "lib/ort_runtime.hpp"

namespace stem_onnx {

class OnnxBackend final : public stem_engine::SeparationBackend {
public:
    OnnxBackend(std::shared_ptr<const OrtRuntime> runtime, stem_engine::BackendOptions options,
                bool extra_session_options = false);

    std::expected<void, std::string> separate(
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

// The backend over the ONNX Runtime library found beside the program, or null when the
// library is missing or does not fit (the reason is logged): the dispatcher then holds no
// backend for ONNX models and reports them unsupported.
std::shared_ptr<const stem_engine::SeparationBackend> load_onnx_backend(
    const stem_engine::BackendOptions& options);

}  // namespace stem_onnx
