/*
 * Runs one separation job from prepared WAV to finished stem files, and builds the backend at
 * start-up from the runtime library found beside the executable. A job passes through fixed
 * stages: open the input, get the shared environment, create a session, check the model's tensor
 * names, create the outputs, run the segments and finish the outputs. The first stage to fail ends
 * the job with its own error. The runtime and options are set at construction and kept across
 * jobs, while reader, session and outputs belong to a single call.
 */
#include "lib/onnx_backend.hpp"

#include <algorithm>

#include "chunking/chunked_inference.hpp"
#include "lib/onnx_environment.hpp"
#include "lib/onnx_model.hpp"
#include "lib/onnx_session.hpp"
#include "stem_engine/log.hpp"
#include "wav/prepared_wav_reader.hpp"
#include "wav/stem_outputs.hpp"

namespace stem_onnx {

namespace {

std::string load_failure(const std::string& model_path, const std::string& reason) {
    return "Failed to load the model '" + model_path + "': " + reason;
}

bool declares(const std::vector<std::string>& names, const char* wanted) {
    // An exact, case-sensitive match at any position, so a model with additional inputs or outputs
    // still passes.
    return std::ranges::find(names, wanted) != names.end();
}

}  // namespace

OnnxBackend::OnnxBackend(std::shared_ptr<const OrtRuntime> runtime,
                         stem_engine::BackendOptions options, bool extra_session_options)
    : runtime_(std::move(runtime)),
      options_(options),
      extra_session_options_(extra_session_options) {}

std::size_t OnnxBackend::intra_op_threads(std::size_t requested) const {
    // Keeps the result between 1 and the configured maximum, with a maximum of 0 treated as 1.
    // With a maximum of 4, a request for 8 gives 4, 2 stays 2, and 0 gives 1.
    return requested == 0 ? 1 : std::min(requested, std::max<std::size_t>(options_.max_threads, 1));
}

stem_engine::SeparationResult OnnxBackend::separate(
    const stem_engine::SeparationRequest& request,
    stem_engine::SeparationProgressCallback& progress) const {
    const std::size_t threads = intra_op_threads(request.threads);
    auto reader = open_prepared_wav(request.input_wav);
    if (!reader) return std::unexpected(stem_engine::job_failed(reader.error()));
    if (request.cancel.load()) return std::unexpected(stem_engine::job_cancelled());

    // The environment is created by the first job that gets this far and then reused. A failed
    // attempt is not remembered, so the next job tries again.
    auto environment = shared_environment(*runtime_);
    if (!environment)
        return std::unexpected(
            stem_engine::job_failed(load_failure(request.model_path, environment.error())));
    auto session = create_session(runtime_, *environment, request.model_path,
                                  SessionSettings{.intra_op_threads = threads,
                                                  .extra_session_options = extra_session_options_});
    if (!session)
        return std::unexpected(
            stem_engine::job_failed(load_failure(request.model_path, session.error())));
    // The names are checked before any output is created, so a model of another kind is turned
    // away with a clear message instead of failing in the middle of a run.
    if (!declares(session->input_names(), kInputName) ||
        !declares(session->output_names(), kOutputName))
        return std::unexpected(
            stem_engine::job_failed("The model '" + request.model_path +
                                    "' is not the htdemucs 4-stem export (expected input '" +
                                    kInputName + "' and output '" + kOutputName + "')"));
    OnnxModel model{.session = std::move(*session),
                    .segment_frames = kSegmentFrames,
                    .overlap_frames = kOverlapFrames};

    auto outputs = create_stem_outputs(request.output_dir, reader->frame_count);
    if (!outputs) return std::unexpected(stem_engine::job_failed(outputs.error()));
    // The frame count passed here is also the one the outputs were created with. The two must
    // agree, because each writer refuses frames beyond the number it expects.
    if (auto ran = run_chunked_inference(reader->frame_count, *reader, model, *outputs,
                                         request.cancel, progress);
        !ran)
        return ran;
    // A cancel that came while the last segment ran is still honoured.
    if (request.cancel.load()) return std::unexpected(stem_engine::job_cancelled());
    // Reached only after a complete run that was not cancelled. Earlier returns leave the outputs
    // unfinished and let them go out of scope.
    if (auto finished = finish_stem_outputs(*outputs); !finished)
        return std::unexpected(stem_engine::job_failed(finished.error()));
    return {};
}

std::shared_ptr<const stem_engine::SeparationBackend> load_onnx_backend(
    const stem_engine::BackendOptions& options) {
    const auto library = library_beside_executable();
    auto runtime = OrtRuntime::load(library);
    if (!runtime) {
        stem_engine::log_line(stem_engine::LogLevel::warn, stem_engine::kStemsTarget,
                              "ONNX packs are unsupported: " + runtime.error());
        return nullptr;
    }
    // Log before the return below, which moves the runtime out and leaves nothing to ask for a
    // version.
    stem_engine::log_line(
        stem_engine::LogLevel::info, stem_engine::kStemsTarget,
        "ONNX Runtime " + (*runtime)->version() + " loaded from " + library.string());
    return std::make_shared<OnnxBackend>(std::move(*runtime), options);
}

}  // namespace stem_onnx
