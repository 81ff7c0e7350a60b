/*
 * Loads the ONNX Runtime library and turns it into a bound function table. OrtRuntime::load opens
 * the library, finds its one entry point, checks the reported version, asks for the table and
 * binds it; each step depends on the one before. Once loaded, error_of turns the runtime's status
 * objects into text and frees them.
 */
#include "lib/ort_runtime.hpp"

#include <dlfcn.h>

#include <charconv>
#include <mutex>
#include <system_error>

namespace stem_onnx {

namespace {

// dlerror also clears the pending error, so it is read once, straight after the failed call.
std::string dl_error_text() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// The whole text has to be a number: "30" passes, while "30rc" stops at the "r" and fails, as do
// an empty text, a minus sign and a value too large for unsigned.
bool parse_number(std::string_view text, unsigned& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// For "1.30.0" the dots are at 1 and 4, so the minor text is the two characters from position 2,
// "30". A second dot is optional: "1.27" fits, while "1.26.3" and "2.30.0" do not.
bool runtime_version_fits(const std::string& version) {
    const auto first_dot = version.find('.');
    if (first_dot == std::string::npos) return false;
    const auto second_dot = version.find('.', first_dot + 1);
    const std::string_view view(version);
    unsigned major = 0, minor = 0;
    if (!parse_number(view.substr(0, first_dot), major)) return false;
    if (!parse_number(view.substr(first_dot + 1, second_dot == std::string::npos
                                                     ? std::string::npos
                                                     : second_dot - first_dot - 1),
                      minor))
        return false;
    return major == 1 && minor >= ort::kApiVersion;
}

std::expected<std::shared_ptr<const OrtRuntime>, std::string> OrtRuntime::load(
    const std::filesystem::path& library) {
    // dlopen and dlerror are not safe to interleave across threads.
    static std::mutex loader_mutex;
    std::lock_guard lock(loader_mutex);

    // RTLD_NOW resolves the library's functions here, so an unresolved one becomes a load error
    // and not a crash in a later call. RTLD_LOCAL keeps its symbols from being used by libraries
    // loaded afterwards.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected("ONNX Runtime could not be loaded: " + dl_error_text());
    auto get_api_base = reinterpret_cast<ort::GetApiBaseFunction>(dlsym(handle, "OrtGetApiBase"));
    if (!get_api_base)
        return std::unexpected("ONNX Runtime has no OrtGetApiBase: " + dl_error_text());

    const ort::ApiBase* base = get_api_base();
    if (!base || !base->GetVersionString || !base->GetApi)
        return std::unexpected("ONNX Runtime gave no API base");
    const char* version = base->GetVersionString();
    auto runtime = std::make_shared<OrtRuntime>();
    runtime->version_ = version ? version : "";
    // Checked before the table is requested, so an older library is reported by its version.
    if (!runtime_version_fits(runtime->version_))
        return std::unexpected("ONNX Runtime " + runtime->version_ +
                               " is not a 1.x release with API version " +
                               std::to_string(ort::kApiVersion));
    const void* table = base->GetApi(ort::kApiVersion);
    if (!table)
        return std::unexpected("ONNX Runtime " + runtime->version_ +
                               " does not offer API version " + std::to_string(ort::kApiVersion));
    ort::bind_api(static_cast<const void* const*>(table), runtime->api_);
    return runtime;
}

std::optional<std::string> OrtRuntime::error_of(ort::Status* status) const {
    if (!status) return std::nullopt;
    const char* message = api_.GetErrorMessage(status);
    // The message belongs to the status, so it is copied before the release. An empty message
    // still returns a filled optional and counts as an error.
    std::string text = message ? message : "";
    api_.ReleaseStatus(status);
    return text;
}

std::filesystem::path library_beside_executable() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A bare name without a slash makes dlopen search the system's usual library folders.
    if (error) return kRuntimeLibraryName;
    return executable.parent_path() / kRuntimeLibraryName;
}

}  // namespace stem_onnx
