#include "stem_models/model_catalogue.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "stem_models/catalogue_json.hpp"
#include "stem_models/catalogue_reader.hpp"

namespace stem_models {
namespace {

struct ParsedCatalogue {
    std::optional<Manifest> manifest;
    std::string defect;  // set when the built-in text did not parse
};

// Never freed: references into the manifest stay valid until the process ends.
const ParsedCatalogue& parsed_catalogue() {
    static const ParsedCatalogue* parsed = [] {
        auto* result = new ParsedCatalogue;
        // Tests describe their own generated model files through a catalogue file of their own.
        if (const char* override_path = std::getenv(kCatalogueOverrideVariable);
            override_path && *override_path) {
            std::ifstream file(override_path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
            auto manifest = parse_catalogue_text(text);
            if (file && manifest)
                result->manifest = std::move(*manifest);
            else
                result->defect = std::string("catalogue file named by ") +
                                 kCatalogueOverrideVariable + " must parse: " +
                                 (manifest ? std::string("cannot read ") + override_path
                                           : manifest.error().describe());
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

std::string_view format_text(ModelFormat format) {
    return format == ModelFormat::onnx ? "onnx" : "ggml";
}

const Manifest& model_catalogue() {
    const ParsedCatalogue& parsed = parsed_catalogue();
    if (!parsed.manifest) throw CatalogueDefect(parsed.defect);
    return *parsed.manifest;
}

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
    json["sizeBytes"] = model.sizeBytes;
    json["sha256"] = model.sha256;
    json["originUrl"] = model.originUrl ? nlohmann::ordered_json(*model.originUrl)
                                        : nlohmann::ordered_json(nullptr);
    json["originLabel"] = model.originLabel;
    json["acceptanceVersion"] = model.acceptanceVersion;
    json["licence"] = std::move(licence);
    return json;
}

}  // namespace stem_models
