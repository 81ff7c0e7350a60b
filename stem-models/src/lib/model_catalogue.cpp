/*
 * Keeps one manifest for the whole process, read on first use from the file an environment
 * variable names or, without one, from the text built into the program. A failed load is kept as
 * well, and model_catalogue() turns it into a CatalogueDefect on every call. read_catalogue_file()
 * can also be called on its own and returns its refusals as values, telling missing, unreadable
 * and unparsable files apart. model_to_json() does not touch that shared state and renders
 * whichever model it is given.
 */
#include "stem_models/model_catalogue.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "stem_models/catalogue_entries.hpp"
#include "stem_models/catalogue_json.hpp"
#include "stem_models/catalogue_reader.hpp"

namespace stem_models {
namespace {

// 16,777,216 bytes. The check uses >, so a file of exactly this size is still read.
constexpr std::uintmax_t kMaxCatalogueBytes = 16 * 1024 * 1024;

struct ParsedCatalogue {
    // Empty means the load failed, and only then do fault and defect carry a meaning.
    std::optional<Manifest> manifest;
    // The branch for the built-in text sets defect alone and relies on this default.
    CatalogueFault fault = CatalogueFault::unparsable;
    std::string defect;  // set when the catalogue could not be had
};

std::string named_file() {
    return std::string("catalogue file named by ") + kCatalogueOverrideVariable;
}

// Never freed: references into the manifest stay valid until the process ends.
const ParsedCatalogue& parsed_catalogue() {
    // The static is initialised once, even when threads race to the first call, and holds the
    // outcome for good: changing the variable or its file later has no effect.
    static const ParsedCatalogue* parsed = [] {
        auto* result = new ParsedCatalogue;
        // Tests describe their own generated model files through a catalogue file of their own.
        if (const char* override_path = std::getenv(kCatalogueOverrideVariable);
            override_path && *override_path) {
            // An empty variable counts as unset. Once a path is given there is no fallback to the
            // built-in text: a failing file leaves manifest empty.
            auto manifest = read_catalogue_file(override_path);
            if (manifest) {
                result->manifest = std::move(*manifest);
            } else {
                result->fault = manifest.error().fault;
                result->defect = manifest.error().message;
            }
            return result;
        }
        auto manifest = parse_catalogue_text(CATALOGUE_JSON);
        if (manifest)
            result->manifest = std::move(*manifest);
        else
            result->defect =
                "checked-in model catalogue must parse: " + manifest.error().describe();
        return result;
    }();
    return *parsed;
}

}  // namespace

std::expected<Manifest, CatalogueFileError> read_catalogue_file(const std::filesystem::path& path) {
    const auto refused = [&](CatalogueFault fault, const std::string& why) {
        return std::unexpected(CatalogueFileError{fault, named_file() + why});
    };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // The error code can be set for a missing file too, so not_found is tested first; the other
    // order would report such a file as unreadable.
    if (status.type() == std::filesystem::file_type::not_found)
        return refused(CatalogueFault::missing, " is missing: " + path.string());
    if (error)
        return refused(CatalogueFault::unreadable,
                       " cannot be read: " + path.string() + ": " + error.message());
    if (!std::filesystem::is_regular_file(status))
        return refused(CatalogueFault::unreadable,
                       " cannot be read: " + path.string() + ": not a regular file");
    // Asked before reading, so an oversized file is refused without being loaded. If the size
    // cannot be had, the read is still tried.
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxCatalogueBytes)
        return refused(CatalogueFault::unreadable,
                       " cannot be read: " + path.string() + ": larger than 16 MiB");
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file && !file.eof())
        return refused(CatalogueFault::unreadable,
                       " cannot be read: " + path.string() + ": " + std::strerror(errno));
    auto manifest = parse_catalogue_text(text);
    if (!manifest)
        return refused(CatalogueFault::unparsable, " must parse: " + manifest.error().describe());
    return std::move(*manifest);
}

std::string_view format_text(ModelFormat format) {
    return format == ModelFormat::onnx ? "onnx" : "ggml";
}

const Manifest& model_catalogue() {
    const ParsedCatalogue& parsed = parsed_catalogue();
    if (!parsed.manifest) throw CatalogueDefect(parsed.fault, parsed.defect);
    return *parsed.manifest;
}

// ordered_json keeps keys in the order they are first assigned, so moving these statements changes
// the order in the output.
nlohmann::ordered_json model_to_json(const Model& model) {
    nlohmann::ordered_json licence;
    licence["name"] = model.licence.name;
    licence["version"] = model.licence.version;
    licence["text"] = model.licence.text;
    nlohmann::ordered_json json;
    json["id"] = model.id;
    json["label"] = model.label;
    json["description"] = model.description;
    json["fileName"] = model.fileName;
    json["format"] = std::string(format_text(model.format));
    json["stemCount"] = model.stemCount;
    nlohmann::ordered_json stems = nlohmann::ordered_json::array();
    // The stem names are derived from the count: 4 gives drums, bass, other and vocals.
    for (const ExpectedStem& stem : stems_for_count(model.stemCount))
        stems.push_back(std::string(stem.key));
    json["stems"] = std::move(stems);
    json["sizeBytes"] = model.sizeBytes;
    json["sha256"] = model.sha256;
    // A model without a URL still gets the key, with null as its value.
    json["originUrl"] = model.originUrl ? nlohmann::ordered_json(*model.originUrl)
                                        : nlohmann::ordered_json(nullptr);
    json["originLabel"] = model.originLabel;
    json["acceptanceVersion"] = model.acceptanceVersion;
    json["licence"] = std::move(licence);
    return json;
}

}  // namespace stem_models
