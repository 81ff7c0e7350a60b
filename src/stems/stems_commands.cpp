#include "stems_commands.h"

#include <array>

namespace tw::app {

bool is_stems_command(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "stems_cancel_model_download", "stems_separate",    "stems_prepare_source",
        "stems_download_model",        "stems_delete_model", "stems_import_model",
        "stems_model_status",          "stems_cancel",       "stems_clear_job"};
    for (std::string_view n : kNames) {
        if (n == name) return true;
    }
    return false;
}

void dispatch_stems_command(host::App&, const host::CommandCall& call, const host::Reply& reply) {
    // The argument the dispatcher itself reads is still checked first.
    if (call.name == "stems_cancel_model_download") {
        if (auto id = host::arg<std::string>(call, "downloadId"); !id) return reply.reject(id.error());
    }
    reply.reject(std::string(kStemsUnavailable));
}

std::expected<StemEngine*, std::string> ensure_stem_engine(host::App&) {
    return std::unexpected(std::string(kStemsUnavailable));
}

}  // namespace tw::app
