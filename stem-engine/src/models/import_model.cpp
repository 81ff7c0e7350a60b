/*
 * Installs and deletes model packs so that a failed import does not cost the user the pack already
 * there. An import is copied to a staging file in the models folder, and inspection and hashing
 * work on that copy, so what was checked is what gets installed. Only the swap runs under the
 * models lock: old pack to backup, staged file to target, then a fresh marker holding size and
 * hash. Import and delete both end by answering the status of the whole catalogue.
 */
#include "models/import_model.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "models/file_ops.hpp"
#include "models/model_files.hpp"
#include "models/verified_marker.hpp"
#include "stem_engine/log.hpp"

namespace stem_engine {
namespace {

using stem_models::ModelFormat;

struct Slot {
    const CatalogueEntry* entry = nullptr;
    std::string sha256;
};

ModelError io_failure(std::string text) {
    return {ModelErrorKind::io, std::move(text)};
}

// The slot the staged file fits, after inspecting (and for a weight file hashing) it.
std::expected<Slot, ModelError> slot_for(const std::filesystem::path& staged,
                                         const ModelSetup& setup) {
    auto inspection = inspect_model_file(staged, setup.catalogue);
    if (!inspection) return std::unexpected(inspection.error());
    // An ONNX match already names its entry and hash, so no second hashing is needed.
    if (const auto* onnx = std::get_if<OnnxMatch>(&*inspection))
        return Slot{onnx->entry, onnx->sha256};
    const auto layout = std::get<GgmlLayout>(*inspection);
    if (layout == GgmlLayout::legacy) {
        return std::unexpected(
            model_failed("This splitter pack format isn't supported yet. I'm planning to add it."));
    }
    const CatalogueEntry* slot = nullptr;
    // The first ggml entry with the layout's stem count wins, so catalogue order decides if two
    // entries have the same count.
    for (const auto& entry : setup.catalogue) {
        if (entry.format == ModelFormat::ggml && entry.stem_count == layout_stem_count(layout)) {
            slot = &entry;
            break;
        }
    }
    if (!slot)
        return std::unexpected(
            model_failed("This splitter pack has an unsupported number of stems."));
    auto hash = hash_model_file(staged);
    if (!hash) return std::unexpected(io_failure(hash.error()));
    return Slot{slot, *hash};
}

bool has_metadata(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::uint64_t megabytes_rounded_up(std::uint64_t bytes) {
    // Adding the remainder test instead of 999,999 cannot overflow. 1,000,000 bytes give 1 and
    // 1,000,001 give 2.
    return bytes / 1'000'000 + (bytes % 1'000'000 != 0);
}

std::expected<StemsModelStatus, ModelError> import_model_file(
    const std::filesystem::path& source, const std::filesystem::path& models_dir,
    const StemEngine& engine, const ModelSetup& setup, const ImportFaults& faults) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0)
        return std::unexpected(io_failure(std::string(kUnreadableFile)));
    const auto size = static_cast<std::uint64_t>(info.st_size);

    const auto free = setup.free_space(models_dir);
    if (!free)
        return std::unexpected(model_failed("Failed to check free disk space: " + free.error()));
    // Room is needed for a full second copy, since the source stays where it is. A file of
    // 100,000,000 bytes needs 133,554,432, shown as 134MB.
    const std::uint64_t required = size + kInstallSpaceMargin;
    if (*free < required) {
        return std::unexpected(
            ModelError(ModelErrorKind::no_space,
                       "Not enough disk space to install the splitter pack. It needs about " +
                           std::to_string(megabytes_rounded_up(required)) + "MB free."));
    }

    const auto staged = models_dir / kStagingFileName;
    // The staging name is fixed, so a leftover from an interrupted import is cleared first. Two
    // imports at once would overwrite each other's copy, so the caller must allow only one.
    remove_file_quietly(staged);
    std::error_code copy_error;
    std::filesystem::copy_file(source, staged, std::filesystem::copy_options::overwrite_existing,
                               copy_error);
    if (copy_error) {
        remove_file_quietly(staged);
        return std::unexpected(
            io_failure("Failed to copy the model: " + io_error_text(copy_error)));
    }
    // The staged copy must be removed on each failure from here until it has been moved to the
    // target.
    auto slot = slot_for(staged, setup);
    if (!slot) {
        remove_file_quietly(staged);
        return std::unexpected(slot.error());
    }

    const auto target = model_file_path(models_dir, *slot->entry);
    const auto marker = verified_marker_path(target);
    const auto backup = with_suffix(target, ".bak");
    {
        std::lock_guard lock(engine.shared->models_lock);
        // Recovery has to come before the backup is deleted: after a swap that failed halfway, the
        // backup may be the only copy of the previous pack.
        recover_interrupted_import(target);
        remove_file_quietly(backup);
        bool kept_previous = false;
        if (has_metadata(target)) {
            // If this rename fails the old pack is still at its target with its marker, so only
            // the staged copy needs removing.
            if (const auto failure = rename_error(target, backup); !failure.empty()) {
                remove_file_quietly(staged);
                return std::unexpected(
                    io_failure("Failed to replace the existing model: " + failure));
            }
            // The marker describes the pack just moved away and must not vouch for the file that
            // replaces it.
            remove_file_quietly(marker);
            kept_previous = true;
        }
        std::string moved =
            faults.fail_move_into_place ? io_error_text(EIO) : rename_error(staged, target);
        // The staged copy is dropped, then the previous pack is moved back if there was one. Its
        // marker is already gone and is not rewritten here.
        if (!moved.empty()) {
            remove_file_quietly(staged);
            if (kept_previous) {
                const std::string restored =
                    faults.fail_restore ? io_error_text(EIO) : rename_error(backup, target);
                // Both renames failed, so the backup is left in place and its path is given in the
                // log and in the error.
                if (!restored.empty()) {
                    log_line(LogLevel::error, kEngineTarget,
                             "Model import failed and the previous model could not be restored "
                             "automatically; it is "
                             "preserved at '" +
                                 display_path(backup) + "': " + restored);
                    return std::unexpected(io_failure(
                        "Import failed and the previous model could not be restored automatically. "
                        " Your previous model is "
                        "preserved at '" +
                        display_path(backup) + "'; restart the app or re-import to recover."));
                }
            }
            return std::unexpected(io_failure("Failed to move the model into place: " + moved));
        }
        // The backup goes only now that the new pack stands at the target; until this point it is
        // the way back.
        remove_file_quietly(backup);
        std::error_code size_error;
        const auto installed_size = std::filesystem::file_size(target, size_error);
        // If the installed file's size cannot be read, the source size measured before the copy
        // stands in for it.
        write_verified_marker(target, size_error ? size : installed_size, slot->sha256);
    }
    log_line(LogLevel::info, kEngineTarget,
             "Stem separation model imported to the " + std::to_string(slot->entry->stem_count) +
                 "-stem " + std::string(stem_models::format_text(slot->entry->format)) +
                 " slot ('" + slot->entry->id + "') at '" + display_path(target) + "'");
    return catalogue_model_statuses(engine, setup.catalogue);
}

std::expected<StemsModelStatus, ModelError> delete_model_files(
    const std::filesystem::path& pack_path, const StemEngine& engine, const CatalogueEntry& entry,
    const ModelSetup& setup) {
    struct stat info {};
    // A pack that is already missing is not an error: the unlink is skipped and the marker is
    // still cleared.
    if (::stat(pack_path.c_str(), &info) == 0 && ::unlink(pack_path.c_str()) != 0) {
        return std::unexpected(io_failure("Failed to delete the model: " + io_error_text(errno)));
    }
    remove_file_quietly(verified_marker_path(pack_path));
    log_line(
        LogLevel::info, kEngineTarget,
        "Stem separation model '" + entry.id + "' deleted from '" + display_path(pack_path) + "'");
    return catalogue_model_statuses(engine, setup.catalogue);
}

}  // namespace stem_engine
