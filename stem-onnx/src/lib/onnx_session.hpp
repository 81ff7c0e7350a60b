#pragma once
// One ONNX Runtime session over a model file, built with the backend's fixed settings,
// with the names of the model's inputs and outputs.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "lib/ort_runtime.hpp"

namespace stem_onnx {

struct SessionSettings {
    std::size_t intra_op_threads = 1;
    // Disables the ConstantFolding optimiser, the memory pattern and the CPU memory arena.
    bool extra_session_options = false;
};

class OnnxSession {
public:
    OnnxSession(std::shared_ptr<const OrtRuntime> runtime, ort::Session* session);
    OnnxSession(OnnxSession&& other) noexcept;
    OnnxSession& operator=(OnnxSession&&) = delete;
    OnnxSession(const OnnxSession&) = delete;
    ~OnnxSession();

    ort::Session* handle() const { return session_; }
    const OrtRuntime& runtime() const { return *runtime_; }
    const std::vector<std::string>& input_names() const { return input_names_; }
    const std::vector<std::string>& output_names() const { return output_names_; }

private:
    friend std::expected<OnnxSession, std::string> create_session(std::shared_ptr<const OrtRuntime>,
                                                                  const ort::Env*,
                                                                  const std::string&,
                                                                  const SessionSettings&);
    std::shared_ptr<const OrtRuntime> runtime_;
    ort::Session* session_ = nullptr;
    std::vector<std::string> input_names_;
    std::vector<std::string> output_names_;
};

// Builds the session options and the session and reads the input and output names. The
// error is the second part of "Failed to load the model '{}': {}": the runtime's text, or
// "File at `{}` does not exist".
std::expected<OnnxSession, std::string> create_session(std::shared_ptr<const OrtRuntime> runtime,
                                                       const ort::Env* environment,
                                                       const std::string& model_path,
                                                       const SessionSettings& settings);

}  // namespace stem_onnx
