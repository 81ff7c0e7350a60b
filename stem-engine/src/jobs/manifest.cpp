/*
 * Renders a finished job's manifest and writes it to the job folder. store_job_manifest first
 * builds the whole text and only then opens the file, so a rendering failure leaves an existing
 * manifest untouched. Errors travel back as text, with a prefix telling rendering from writing.
 */
#include "jobs/manifest.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "stem_engine/buffered_file.hpp"

namespace stem_engine {

nlohmann::ordered_json job_manifest_json(const JobManifest& manifest) {
    nlohmann::ordered_json json;
    json["source_name"] = manifest.source_name;
    json["model"] = manifest.model;
    json["duration_seconds"] = std::isfinite(manifest.duration_seconds)
                                   ? nlohmann::ordered_json(manifest.duration_seconds)
                                   : nlohmann::ordered_json(nullptr);
    // Starting from an explicit array makes a job without stems give [] rather than null.
    auto stems = nlohmann::ordered_json::array();
    for (const StemFile& stem : manifest.stems) {
        nlohmann::ordered_json entry;
        entry["key"] = stem.key;
        entry["path"] = stem.path;
        stems.push_back(std::move(entry));
    }
    json["stems"] = std::move(stems);
    return json;
}

std::expected<std::string, std::string> write_job_manifest(const JobManifest& manifest) {
    try {
        std::string text;
        text.reserve(128);
        const nlohmann::ordered_json answer = job_manifest_json(manifest);
        nlohmann::ordered_json file;
        // Ordered JSON appends new keys at the end, so the object is rebuilt key by key to place
        // source_path straight after source_name.
        for (const auto& [key, value] : answer.items()) {
            file[key] = value;
            if (key == "source_name") file["source_path"] = manifest.source_path;
        }
        // The replace handler turns invalid UTF-8, which a file name may contain, into replacement
        // characters; the default handler would throw and lose the manifest.
        text = file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        return text;
    } catch (const std::exception& error) {
        return std::unexpected(std::string("Failed to serialise manifest: ") + error.what());
    }
}

std::expected<void, std::string> write_whole_file(const std::string& path,
                                                  const std::string& bytes) {
    auto file = BufferedFileWriter::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes.data(), bytes.size()); !written) return written;
    // Flushing before the close lets a failed write of buffered bytes be reported.
    if (auto flushed = file->flush(); !flushed) return flushed;
    file->close();
    return {};
}

std::expected<void, std::string> store_job_manifest(const std::string& job_folder,
                                                    const JobManifest& manifest) {
    auto text = write_job_manifest(manifest);
    if (!text) return std::unexpected(text.error());
    std::string path = job_folder;
    // Folders "a" and "a/" both give "a/manifest.json"; an empty folder gets no slash, which would
    // otherwise point at the root.
    if (!path.empty() && path.back() != '/') path += '/';
    if (auto written = write_whole_file(path + "manifest.json", *text); !written)
        return std::unexpected("Failed to write manifest.json: " + written.error());
    return {};
}

}  // namespace stem_engine
