#pragma once
// The one ONNX Runtime environment of the process: created by the first separation that
// finds none, shared by every session, kept until the process ends.

#include <expected>
#include <string>

#include "lib/ort_runtime.hpp"

namespace stem_onnx {

// The environment, created on first use under a process-wide lock; on failure the
// runtime's message, and the next call tries again.
std::expected<const ort::Env*, std::string> shared_environment(const OrtRuntime& runtime);

}  // namespace stem_onnx
