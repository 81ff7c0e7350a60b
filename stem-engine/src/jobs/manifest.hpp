#pragma once
// manifest.json of a finished job: the JobManifest as two-space-indented JSON. The file also
// names the source's path, so a split kept across starts can be split again.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stem_engine {

struct StemFile {
    std::string key;
    std::string path;
};

struct JobManifest {
    std::string source_name;
    std::string model;
    double duration_seconds = 0.0;  // written as null when not finite
    std::vector<StemFile> stems;
    // The path the job read its source from; written to the file, not to the command's answer.
    std::string source_path;
};

// {"source_name", "model", "duration_seconds" (null when not finite), "stems": [{"key", "path"}]}
nlohmann::ordered_json job_manifest_json(const JobManifest& manifest);

// The file's text: the record above with "source_path" after "source_name"; no byte-order
// mark, no line break after the final "}".
std::expected<std::string, std::string> write_job_manifest(const JobManifest& manifest);

// Creates or rewrites a file with the bytes; the system's error text on failure.
std::expected<void, std::string> write_whole_file(const std::string& path,
                                                  const std::string& bytes);

// Renders and writes <job folder>/manifest.json with the job's error texts.
std::expected<void, std::string> store_job_manifest(const std::string& job_folder,
                                                    const JobManifest& manifest);

}  // namespace stem_engine
