#pragma once
// The work behind stems_prepare_source: location to path, display name, and the length
// the container's header states or, when it states none, its packets' count, without
// decoding any audio.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace stem_engine {

struct ProbedSource {
    std::string location;  // as received
    std::string name;
    std::optional<double> duration_seconds;
};

// Seconds the first audio track of the file states, if any; never decodes audio.
std::optional<double> probe_duration(const std::string& path);

// The length stated, else counted from the packets (up to 24 h); fails only for a
// "content://" location.
// `read_path`, when given, is where the bytes are read from (a name the program keeps for the
// file it checked); the answer names `location`.
std::expected<ProbedSource, std::string> probe_source(std::string_view location,
                                                      std::string_view read_path = {});

// {"path", "name", "durationSeconds", "staged": false}
nlohmann::ordered_json prepared_source_json(const ProbedSource& source);

}  // namespace stem_engine
