/*
 * Works out the state of each catalogue model's file and turns it into a report, JSON text or the
 * choice of model for a separation. `model_status` is the centre: under the models lock it
 * restores an interrupted import, checks that the file exists, verifies it by format and then
 * compares it with the catalogue. Verification first tries the marker beside the file and falls
 * back to a full check, which writes a new marker so that the next call is cheap. The functions
 * that go through the catalogue call it once per entry and rely on it to take the lock.
 */
#include "models/model_status.hpp"

#include <sys/stat.h>

#include "models/file_ops.hpp"
#include "models/model_files.hpp"
#include "models/verified_marker.hpp"
#include "stem_engine/install_check.hpp"
#include "stem_models/model_catalogue.hpp"

namespace stem_engine {
namespace {

using stem_models::ModelFormat;

// The magic's stem count when the first four bytes are a four- or six-stem magic.
std::optional<std::uint64_t> magic_stem_count(const std::filesystem::path& path) {
    // An empty optional equals no magic, so an unreadable or too short file falls through to the
    // last return.
    const auto magic = read_magic(path);
    if (magic == kMagicFourStems) return 4;
    if (magic == kMagicSixStems) return 6;
    return std::nullopt;
}

// Whether a weight file fills the slot; writes a fresh marker after a full check.
bool verify_ggml(const CatalogueEntry& entry, const std::filesystem::path& path, std::uint64_t size,
                 std::span<const CatalogueEntry> catalogue) {
    // A matching marker replaces the record walk and the hash, but the magic is still read to
    // confirm the stem count. The marker's hash is not compared with the catalogue here: a weight
    // file with the right layout is accepted even when it is a different build.
    if (const auto marker = read_verified_marker(path);
        marker && verified_marker_matches(*marker, path, size)) {
        if (magic_stem_count(path) == entry.stem_count) return true;
    }
    const auto inspection = inspect_model_file(path, catalogue);
    if (!inspection) return false;
    const auto* layout = std::get_if<GgmlLayout>(&*inspection);
    // `layout` is null when the inspection recognised a catalogue ONNX file, which cannot fill a
    // ggml slot.
    if (!layout || layout_stem_count(*layout) != entry.stem_count) return false;  // legacy counts 0
    // A failed hash does not undo the structure check; the file still counts as verified, only
    // without a new marker.
    if (auto hash = hash_model_file(path)) write_verified_marker(path, size, *hash);
    return true;
}

bool verify_onnx(const CatalogueEntry& entry, const std::filesystem::path& path,
                 std::uint64_t size) {
    if (size == entry.size) {
        const auto marker = read_verified_marker(path);
        // Stricter than the ggml path: the marker must also carry this entry's hash, because only
        // the exact catalogue file is accepted. If one test fails, the file is hashed in full
        // below.
        if (marker && verified_marker_matches(*marker, path, size) &&
            stem_models::sha256_equal(marker->sha256, entry.sha256) && looks_like_onnx(path)) {
            return true;
        }
    }
    auto hash = match_onnx_catalogue_file(path, entry);
    if (!hash) return false;
    write_verified_marker(path, size, *hash);
    return true;
}

}  // namespace

bool engine_supports_format(const StemEngine& engine, ModelFormat format) {
    if (engine.backend) return engine.backend->supports_format(format);
    return format == ModelFormat::ggml;
}

StemsModelEntry model_status(const StemEngine& engine, const CatalogueEntry& entry,
                             const std::filesystem::path& path,
                             std::span<const CatalogueEntry> catalogue) {
    std::lock_guard lock(engine.shared->models_lock);
    // Has to run before the `stat` below, or a model that exists only as a backup would be
    // reported absent.
    recover_interrupted_import(path);

    StemsModelEntry report;
    report.name = entry.id;
    report.format = entry.format;
    report.expected_size_bytes = entry.size;
    report.catalogue = entry.model;
    report.stem_count = entry.stem_count;
    report.path = display_path(path);

    const bool supported = engine_supports_format(engine, entry.format);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        report.state = supported ? "absent" : "unsupported";
        return report;
    }
    report.size_bytes = static_cast<std::uint64_t>(info.st_size);

    // Runs even when the engine cannot run the format, so a bad file is reported "corrupt" and not
    // "unsupported".
    const bool verified = entry.format == ModelFormat::ggml
                              ? verify_ggml(entry, path, report.size_bytes, catalogue)
                              : verify_onnx(entry, path, report.size_bytes);
    if (!verified) {
        report.state = "corrupt";
        return report;
    }
    report.state = supported ? "present" : "unsupported";
    const auto marker = read_verified_marker(path);
    // Uses the hash stored in the marker, so nothing is hashed again here. Without a marker the
    // flag is false although the state can still be "present".
    report.matches_catalogue = report.size_bytes == entry.size && marker &&
                               stem_models::sha256_equal(marker->sha256, entry.sha256);
    return report;
}

StemsModelStatus catalogue_model_statuses(const StemEngine& engine,
                                          std::span<const CatalogueEntry> catalogue) {
    StemsModelStatus status;
    // The lock is taken and released per entry, so the list is not a snapshot of one moment.
    for (const auto& entry : catalogue) {
        status.models.push_back(
            model_status(engine, entry, model_file_path(engine.models_dir, entry), catalogue));
    }
    if (engine.backend) {
        status.sidecar_available = engine.backend->supports_format(ModelFormat::ggml) ||
                                   engine.backend->supports_format(ModelFormat::onnx);
    } else {
        status.sidecar_available = engine.sidecar && engine.sidecar->resolve().has_value();
    }
    return status;
}

nlohmann::ordered_json model_status_to_json(const StemsModelStatus& status) {
    nlohmann::ordered_json models = nlohmann::ordered_json::array();
    for (const auto& entry : status.models) {
        nlohmann::ordered_json item;
        item["name"] = entry.name;
        item["state"] = entry.state;
        item["format"] = std::string(stem_models::format_text(entry.format));
        item["size_bytes"] = entry.size_bytes;
        item["expected_size_bytes"] = entry.expected_size_bytes;
        // An entry without a catalogue model is written as JSON null, so the key is present in
        // each item.
        item["catalogue"] = entry.catalogue ? stem_models::model_to_json(*entry.catalogue)
                                            : nlohmann::ordered_json();
        item["matches_catalogue"] = entry.matches_catalogue;
        item["stem_count"] = entry.stem_count;
        item["path"] = entry.path;
        models.push_back(std::move(item));
    }
    nlohmann::ordered_json json;
    json["models"] = std::move(models);
    json["sidecar_available"] = status.sidecar_available;
    return json;
}

std::string serialize_model_status(const StemsModelStatus& status) {
    return model_status_to_json(status).dump();
}

std::expected<InstalledModel, JobError> check_model_installed(
    const StemEngine& engine, const CatalogueEntry* model,
    std::span<const CatalogueEntry> catalogue) {
    // A named model is never replaced by another one. "absent" and "corrupt" both lead to the
    // "isn't installed" message.
    if (model) {
        auto path = model_file_path(engine.models_dir, *model);
        const auto state = model_status(engine, *model, path, catalogue).state;
        if (state == "present") return InstalledModel{model, std::move(path)};
        if (state == "unsupported")
            return std::unexpected(job_failed("This splitter pack can't run on this device."));
        return std::unexpected(job_failed("The " + model->model->label + " isn't installed."));
    }
    // Stops at the first present entry, so later files are not verified. When all are absent,
    // corrupt or unsupported, the result is `no_pack`.
    for (const auto& entry : catalogue) {
        auto path = model_file_path(engine.models_dir, entry);
        if (model_status(engine, entry, path, catalogue).state == "present")
            return InstalledModel{&entry, std::move(path)};
    }
    return std::unexpected(JobError(JobErrorKind::no_pack, std::string(kNoSplitterPackText)));
}

}  // namespace stem_engine
