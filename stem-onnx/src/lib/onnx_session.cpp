/*
 * Turns a model file into a ready session that knows its input and output names. create_session
 * fills an options object through configure, checks that the path exists, lets the runtime load
 * the model, and reads the names through read_names. The native handle is wrapped in an
 * OnnxSession before the names are read, so a failure there still releases it. The session shares
 * ownership of the OrtRuntime, because its destructor needs the function table stored in it.
 */
#include "lib/onnx_session.hpp"

#include <climits>
#include <filesystem>
#include <utility>

namespace stem_onnx {

namespace {

// Applies the settings in order and stops at the first required one the runtime refuses, leaving
// the options partly set. The caller then drops them, so no session is built from a
// half-configured object.
std::expected<void, std::string> configure(const OrtRuntime& runtime, ort::SessionOptions* options,
                                           const SessionSettings& settings) {
    const ort::Api& api = runtime.api();
    // The device policy only steers the runtime's automatic provider choice; the CPU
    // provider runs either way, so a refusal is not an error.
    (void)runtime.error_of(
        api.SessionOptionsSetEpSelectionPolicy(options, ort::kDevicePolicyMaxEfficiency));
    if (auto error = runtime.error_of(
            api.SetSessionGraphOptimizationLevel(options, ort::kGraphOptimizationLayout)))
        return std::unexpected(*error);
    // The runtime takes an int, so a larger count is capped at INT_MAX before the cast, which
    // could otherwise turn it negative. Zero passes through and leaves the number of threads to
    // the runtime.
    const int threads = static_cast<int>(std::min<std::size_t>(settings.intra_op_threads, INT_MAX));
    if (auto error = runtime.error_of(api.SetIntraOpNumThreads(options, threads)))
        return std::unexpected(*error);
    if (settings.extra_session_options) {
        if (auto error = runtime.error_of(api.AddSessionConfigEntry(
                options, "optimization.disable_specified_optimizers", "ConstantFolding")))
            return std::unexpected(*error);
        if (auto error = runtime.error_of(api.DisableMemPattern(options)))
            return std::unexpected(*error);
        (void)runtime.error_of(api.DisableCpuMemArena(options));
    }
    return {};
}

using NameGetter = ort::Status* (*)(const ort::Session*, std::size_t, ort::Allocator*, char**);
using CountGetter = ort::Status* (*)(const ort::Session*, std::size_t*);

// Serves both inputs and outputs: the caller passes the matching pair of count and name entries,
// whose signatures are the same. Names keep the runtime's index order, and an error on one name
// discards those already read.
std::expected<std::vector<std::string>, std::string> read_names(const OrtRuntime& runtime,
                                                                ort::Session* session,
                                                                CountGetter count_of,
                                                                NameGetter name_of) {
    const ort::Api& api = runtime.api();
    ort::Allocator* allocator = nullptr;
    if (auto error = runtime.error_of(api.GetAllocatorWithDefaultOptions(&allocator)))
        return std::unexpected(*error);
    std::size_t count = 0;
    if (auto error = runtime.error_of(count_of(session, &count))) return std::unexpected(*error);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        char* name = nullptr;
        if (auto error = runtime.error_of(name_of(session, index, allocator, &name)))
            return std::unexpected(*error);
        // The runtime allocates each name with the allocator passed in, so the text is copied
        // first and the original goes back to that same allocator. A null name becomes an empty
        // string, which keeps positions aligned with the model's indexes.
        names.emplace_back(name ? name : "");
        if (name) (void)runtime.error_of(api.AllocatorFree(allocator, name));
    }
    return names;
}

}  // namespace

// Takes over the handle: from here on the destructor releases it, so the caller must not.
OnnxSession::OnnxSession(std::shared_ptr<const OrtRuntime> runtime, ort::Session* session)
    : runtime_(std::move(runtime)), session_(session) {}

// The handle is swapped for null so that just one of the two objects releases it. runtime_ is
// copied, not moved, which keeps runtime() valid on the object moved from.
OnnxSession::OnnxSession(OnnxSession&& other) noexcept
    : runtime_(other.runtime_),
      session_(std::exchange(other.session_, nullptr)),
      input_names_(std::move(other.input_names_)),
      output_names_(std::move(other.output_names_)) {}

// The body runs before the members are destroyed, so runtime_ still holds the function table when
// the session is released.
OnnxSession::~OnnxSession() {
    if (session_) runtime_->api().ReleaseSession(session_);
}

std::expected<OnnxSession, std::string> create_session(std::shared_ptr<const OrtRuntime> runtime,
                                                       const ort::Env* environment,
                                                       const std::string& model_path,
                                                       const SessionSettings& settings) {
    const ort::Api& api = runtime->api();
    ort::SessionOptions* created_options = nullptr;
    if (auto error = runtime->error_of(api.CreateSessionOptions(&created_options)))
        return std::unexpected(*error);
    // The options are needed until CreateSession returns and are released when this function ends,
    // on success as well as on failure.
    const auto options = own(created_options, api.ReleaseSessionOptions);
    if (auto configured = configure(*runtime, options.get(), settings); !configured)
        return std::unexpected(configured.error());

    // The error_code overload keeps a file system error from throwing. A status that cannot be
    // read, for example for lack of permission on a folder, gives the same text as a missing file.
    std::error_code status_error;
    const auto status = std::filesystem::status(model_path, status_error);
    if (status_error || !std::filesystem::exists(status))
        return std::unexpected("File at `" + model_path + "` does not exist");

    ort::Session* handle = nullptr;
    if (auto error = runtime->error_of(
            api.CreateSession(environment, model_path.c_str(), options.get(), &handle)))
        return std::unexpected(*error);
    // `runtime` is copied here, not moved, because the calls below and the `api` reference still
    // use it.
    OnnxSession session(runtime, handle);
    auto inputs = read_names(*runtime, handle, api.SessionGetInputCount, api.SessionGetInputName);
    if (!inputs) return std::unexpected(inputs.error());
    auto outputs =
        read_names(*runtime, handle, api.SessionGetOutputCount, api.SessionGetOutputName);
    if (!outputs) return std::unexpected(outputs.error());
    session.input_names_ = std::move(*inputs);
    session.output_names_ = std::move(*outputs);
    return session;
}

}  // namespace stem_onnx
