#pragma once
// The separation backend for ONNX models, as the program plugs it in: the four-stem export
// of the Demucs network run by ONNX Runtime over overlapping segments of the prepared input.

#include <memory>

#include "stem_engine/separation_backend.hpp"

namespace stem_onnx {

// The backend over the ONNX Runtime library found beside the program, or null when the
// library is missing or does not fit (the reason is logged): the dispatcher then holds no
// backend for ONNX models and reports them unsupported.
std::shared_ptr<const stem_engine::SeparationBackend> load_onnx_backend(
    const stem_engine::BackendOptions& options);

}  // namespace stem_onnx
