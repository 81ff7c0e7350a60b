/*
 * Picks the ggml or the onnx backend for a separation request from the model's file name, without
 * opening the file. separate() turns the path into a format, the format into a backend slot, and
 * forwards the call. Either slot may be empty, and the other methods answer from whichever slots
 * are filled.
 */
#include "stem_engine/engine_dispatch.hpp"

#include "stem_engine/location.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {

std::optional<ModelFormat> model_format_for_path(const std::string& model_path) {
    std::size_t slash = model_path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? model_path : model_path.substr(slash + 1);
    // Names that utf8_lossy would alter are turned away too, before the catalogue lookup.
    if (name.empty() || name == "." || name == ".." || utf8_lossy(name) != name)
        return std::nullopt;
    // The catalogue goes first, so a listed file keeps its recorded format whatever its extension
    // says.
    if (const auto* model = stem_models::find_model_by_file_name(name)) return model->format;
    std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".onnx" has no format, while "model.ONNX" is
    // lowered to "onnx" below.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "bin" || ext == "ggml") return ModelFormat::ggml;
    if (ext == "onnx") return ModelFormat::onnx;
    return std::nullopt;
}

EngineDispatch::EngineDispatch(std::shared_ptr<const SeparationBackend> ggml_backend,
                               std::shared_ptr<const SeparationBackend> onnx_backend)
    : ggml_backend_(std::move(ggml_backend)), onnx_backend_(std::move(onnx_backend)) {}

const std::shared_ptr<const SeparationBackend>& EngineDispatch::slot(ModelFormat format) const {
    // Any format other than onnx lands in the ggml slot, so a new format needs a case here.
    return format == ModelFormat::onnx ? onnx_backend_ : ggml_backend_;
}

SeparationResult EngineDispatch::separate(const SeparationRequest& request,
                                          SeparationProgressCallback& progress) const {
    auto format = model_format_for_path(request.model_path);
    if (!format)
        return std::unexpected(job_failed("Could not tell which engine runs '" +
                                          utf8_lossy(request.model_path) + "'"));
    const auto& backend = slot(*format);
    if (!backend)
        return std::unexpected(job_failed("This splitter pack can't run on this device."));
    return backend->separate(request, progress);
}

std::string EngineDispatch::name() const {
    if (ggml_backend_ && onnx_backend_) return "dispatch:ggml+onnx";
    if (ggml_backend_) return "dispatch:ggml";
    if (onnx_backend_) return "dispatch:onnx";
    return "dispatch:none";
}

BackendOptions EngineDispatch::options() const {
    // The onnx options win when both backends are present.
    if (onnx_backend_) return onnx_backend_->options();
    if (ggml_backend_) return ggml_backend_->options();
    return BackendOptions{std::nullopt, 1, 1};
}

BackendOptions EngineDispatch::options_for_format(ModelFormat format) const {
    const auto& backend = slot(format);
    // An empty slot falls back to options(), possibly the other backend's, so a result here does
    // not show that the format can run; supports_format tells that.
    return backend ? backend->options() : options();
}

bool EngineDispatch::supports_format(ModelFormat format) const {
    return slot(format) != nullptr;
}

}  // namespace stem_engine
