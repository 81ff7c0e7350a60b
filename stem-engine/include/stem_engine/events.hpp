#pragma once
// The sink through which the engine tells the UI about progress. The host's emitter
// serialises the payload and drops any failure; the engine never hears back.

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace stem_engine {

using EngineEvents =
    std::function<void(std::string_view event_name, const nlohmann::ordered_json& payload)>;

inline constexpr std::string_view kProgressEvent = "stems://progress";
inline constexpr std::string_view kDownloadProgressEvent = "stems://download-progress";

}  // namespace stem_engine
