#pragma once
// ONNX Runtime's shared library, loaded at run time so that the program also runs
// without it (ONNX packs are then unsupported). Loading checks that the library reports
// a version and an API level that our declarations fit.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lib/ort_api.hpp"

namespace stem_onnx {

// Owns one runtime object and releases it with the runtime's release entry.
template <typename Object>
struct OrtRelease {
    void (*release)(Object*) = nullptr;
    void operator()(Object* object) const {
        if (object) release(object);
    }
};
template <typename Object>
using OrtOwned = std::unique_ptr<Object, OrtRelease<Object>>;

template <typename Object>
OrtOwned<Object> own(Object* object, void (*release)(Object*)) {
    return OrtOwned<Object>(object, OrtRelease<Object>{release});
}

inline constexpr const char* kRuntimeLibraryName = "libonnxruntime.so.1";

class OrtRuntime {
public:
    // Loads the library at `library` (never unloaded: the process-wide environment lives
    // in it); an error text says why it cannot be used.
    static std::expected<std::shared_ptr<const OrtRuntime>, std::string> load(
        const std::filesystem::path& library);

    const ort::Api& api() const { return api_; }
    const std::string& version() const { return version_; }

    // The status's message, or an empty optional for success (a null status); the
    // status is released.
    std::optional<std::string> error_of(ort::Status* status) const;

private:
    ort::Api api_{};
    std::string version_;
};

// Where the program looks for the library: beside its own executable.
std::filesystem::path library_beside_executable();

// "1.30.0" fits when its major version is 1 and its minor version is at least the API
// version we ask for (the runtime's API version follows its minor version).
bool runtime_version_fits(const std::string& version);

}  // namespace stem_onnx
