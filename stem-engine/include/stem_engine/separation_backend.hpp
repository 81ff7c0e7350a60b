#pragma once
// A separation backend: one interface with five operations, implemented by the engines
// and by the dispatcher that picks one by the model's format.

#include <atomic>
#include <expected>
#include <functional>
#include <string>

#include "stem_engine/backend_settings.hpp"
#include "stem_engine/job_error.hpp"
#include "stem_models/catalogue.hpp"

namespace stem_engine {

using stem_models::ModelFormat;

struct SeparationRequest {
    std::optional<double> segment_seconds;
    std::string model_path;
    std::string input_wav;
    std::string output_dir;
    const std::atomic<bool>& cancel;
    std::size_t threads = 0;  // 0 counts as 1
};

// Fraction of the work done, 0 to 1; called on the thread that called separate.
using SeparationProgressCallback = std::function<void(float)>;

// Nothing on success; otherwise the refusal with its kind (`cancelled` when the request's
// cancel flag stopped the work).
using SeparationResult = std::expected<void, JobError>;

class SeparationBackend {
public:
    virtual ~SeparationBackend() = default;
    virtual SeparationResult separate(const SeparationRequest& request,
                                      SeparationProgressCallback& progress) const = 0;
    virtual std::string name() const = 0;
    virtual BackendOptions options() const = 0;
    virtual BackendOptions options_for_format(ModelFormat format) const = 0;
    virtual bool supports_format(ModelFormat format) const = 0;
};

}  // namespace stem_engine
