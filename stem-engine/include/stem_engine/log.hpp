#pragma once
// The stem service's log lines. The host plugs its logging service in with set_log_sink;
// until then nothing is written.

#include <functional>
#include <string_view>

namespace stem_engine {

enum class LogLevel { error, warn, info, debug };

inline constexpr std::string_view kEngineTarget = "velloran_stem_engine";
inline constexpr std::string_view kStemsTarget = "app_lib::stems";

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

void set_log_sink(LogSink sink);
void log_line(LogLevel level, std::string_view target, std::string_view message);

}  // namespace stem_engine
