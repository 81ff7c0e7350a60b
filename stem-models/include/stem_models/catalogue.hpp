#pragma once
// The model catalogue records: the splitter packs the stem service knows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stem_models {

// Index order matters: the backend dispatcher keeps one slot per format in this order.
enum class ModelFormat : std::uint8_t { ggml = 0, onnx = 1 };

std::string_view format_text(ModelFormat format);

struct Licence {
    std::string name;
    std::string version;
    std::string text;
};

struct Model {
    std::string id;
    std::string label;
    std::string description;
    std::string fileName;
    ModelFormat format = ModelFormat::ggml;
    std::uint64_t stemCount = 0;
    std::uint64_t sizeBytes = 0;
    std::string sha256;
    std::optional<std::string> originUrl;
    std::string originLabel;
    std::uint32_t acceptanceVersion = 0;
    Licence licence;
};

struct Manifest {
    std::vector<Model> models;
};

}  // namespace stem_models
