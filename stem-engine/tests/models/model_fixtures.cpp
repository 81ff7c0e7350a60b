/*
 * Builds the surroundings the model tests run in: temporary directories, small model files, a
 * catalogue that describes them and an engine with stub backends. make_catalogue derives sizes and
 * hashes from the bytes it is given, setup_for turns that catalogue into the setup a command
 * takes, and make_engine supplies the engine the command runs on. Events sent by the engine are
 * collected under a lock for tests to inspect.
 */
#include "model_fixtures.hpp"

#include <fstream>
#include <sstream>

#include "models/sha256.hpp"
#include "stem_engine/engine_dispatch.hpp"

namespace stem_engine::testing {
namespace {

// Does no separation; its one useful answer is supports_format, which is true for the single
// format it was built with.
class FormatBackend final : public SeparationBackend {
public:
    explicit FormatBackend(ModelFormat format) : format_(format) {}
    SeparationResult separate(const SeparationRequest&,
                              SeparationProgressCallback&) const override {
        return {};
    }
    std::string name() const override { return "test"; }
    BackendOptions options() const override { return {std::nullopt, 1, 1}; }
    BackendOptions options_for_format(ModelFormat) const override { return options(); }
    bool supports_format(ModelFormat format) const override { return format == format_; }

private:
    ModelFormat format_;
};

// Writes the lowest byte first whatever the host order: 0x01020304 becomes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Size and hash follow from the bytes, so the entry cannot disagree with them. Empty bytes give
// size 0 and an empty hash string, not the hash of empty input.
stem_models::Model model(std::string id, std::string file_name, stem_models::ModelFormat format,
                         std::uint64_t stems, const std::string& bytes) {
    stem_models::Model m;
    m.id = std::move(id);
    m.label = std::to_string(stems) + "-Stem Test Pack";
    m.description = "A test pack.";
    m.fileName = std::move(file_name);
    m.format = format;
    m.stemCount = stems;
    m.sizeBytes = bytes.size();
    m.sha256 = bytes.empty() ? std::string() : sha256_hex(bytes);
    m.originLabel = "loopback";
    m.acceptanceVersion = 1;
    m.licence = {"Test Licence", "test-1", "Use it."};
    return m;
}

}  // namespace

// Removes whatever an earlier run left under this name, so a test starts from an empty directory.
std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::path(TW_MODELS_TEST_TEMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so check that it exists where absent and
// empty must be told apart.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Replaces the whole file. The parent directory has to exist, since ofstream creates only the
// file.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string sha256_hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

// The file is read once per process, and each caller gets its own copy to cut or alter.
std::string four_stem_weights() {
    static const std::string bytes = read_bytes(TW_WEIGHTS_4);
    return bytes;
}
std::string six_stem_weights() {
    static const std::string bytes = read_bytes(TW_WEIGHTS_6);
    return bytes;
}
std::string four_stem_weights_other_seed() {
    static const std::string bytes = read_bytes(TW_WEIGHTS_4_OTHER);
    return bytes;
}

// Returns the path and not the contents, unlike the small packs above.
std::filesystem::path full_four_stem_weights() {
    return TW_WEIGHTS_4_FULL;
}
std::filesystem::path full_six_stem_weights() {
    return TW_WEIGHTS_6_FULL;
}

// Each record is its dimension count, name length, dimensions, name and then two zero bytes per
// element. One record with dims {2, 3}, name "w" and data takes 4 + 8 + 8 + 1 + 12 = 33 bytes.
std::string weight_file(std::uint32_t magic, const std::vector<Record>& records) {
    std::string out;
    put_u32(out, magic);
    for (const auto& record : records) {
        put_u32(out, static_cast<std::uint32_t>(record.dims.size()));
        put_u32(out, static_cast<std::uint32_t>(record.name.size()));
        std::uint64_t elements = 1;
        for (auto dim : record.dims) {
            put_u32(out, static_cast<std::uint32_t>(dim));
            // A negative dimension is still written to the file but counts as zero elements;
            // converted to unsigned it would ask for a huge block of data.
            elements *= dim < 0 ? 0 : static_cast<std::uint64_t>(dim);
        }
        out += record.name;
        // Without data the record stops after its name, although its dimensions still announce
        // elements.
        if (record.data) out.append(2 * elements, '\0');
    }
    return out;
}

// The first byte is fixed whatever the fill, so two fills give files of equal size and equal start
// but different hashes.
std::string onnx_bytes(std::size_t size, char fill) {
    std::string bytes(size, fill);
    if (size > 0) bytes[0] = 0x08;
    return bytes;
}

// The order of the entries matters, as tests also reach them by index.
std::unique_ptr<TestCatalogue> make_catalogue(const CatalogueOptions& options) {
    auto catalogue = std::make_unique<TestCatalogue>();
    auto& models = catalogue->manifest.models;
    models.push_back(model("test-onnx", "test-model.onnx", stem_models::ModelFormat::onnx, 4,
                           options.onnx_bytes));
    // Changes only the case of the hex digits, so the digest keeps its value. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    if (options.onnx_sha_upper) {
        for (auto& c : models.back().sha256)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    models.push_back(
        model("test-4s", "test-4s.bin", stem_models::ModelFormat::ggml, 4, options.four_bytes));
    // Has to come before the next push_back, while back() is still the test-4s model.
    if (!options.four_url.empty()) models.back().originUrl = options.four_url;
    models.push_back(
        model("test-6s", "test-6s.bin", stem_models::ModelFormat::ggml, 6, options.six_bytes));
    // Built last, once every model in the manifest has its final values.
    catalogue->entries = stem_models::build_catalogue_entries(catalogue->manifest);
    return catalogue;
}

// The data and cache directories are only named, not created, so tests can tell whether a command
// made them.
TestEngine make_engine(const std::string& name, bool ggml_only, bool no_backend) {
    TestEngine test;
    test.root = fresh_dir(name);
    auto& engine = test.engine;
    engine.models_dir = test.root / "data" / "models";
    engine.jobs_dir = test.root / "cache" / "stems";
    engine.inputs_dir = test.root / "cache" / "stems-inputs";
    engine.sidecar = std::make_shared<NoDesktopSidecar>();
    if (!no_backend) {
        engine.backend = std::make_shared<EngineDispatch>(
            std::make_shared<FormatBackend>(ModelFormat::ggml),
            ggml_only ? nullptr : std::make_shared<FormatBackend>(ModelFormat::onnx));
    }
    // Copies test.captured instead of referring to test, which is a local that is about to be
    // returned.
    engine.events = [captured = test.captured](std::string_view event,
                                               const nlohmann::ordered_json& payload) {
        std::lock_guard lock(captured->mutex);
        captured->events.emplace_back(std::string(event), payload);
    };
    engine.shared = std::make_shared<StemEngineShared>();
    return test;
}

// Reports the same free space for any path, so disk space tests do not depend on the machine.
ModelSetup setup_for(const TestCatalogue& catalogue, std::uint64_t free_bytes) {
    ModelSetup setup{catalogue.entries};
    setup.free_space =
        [free_bytes](const std::filesystem::path&) -> std::expected<std::uint64_t, std::string> {
        return free_bytes;
    };
    return setup;
}

// A default job is enough, since its presence in the map is what makes import and delete refuse.
void register_job(const StemEngine& engine, const std::string& id) {
    std::lock_guard lock(engine.shared->jobs_mutex);
    engine.shared->jobs.emplace(id, SeparationJob{});
}

}  // namespace stem_engine::testing
