#include "dispatcher.h"

#include <string_view>
#include <unordered_map>

namespace tw::app {
namespace {

using Handler = void (*)(host::App&, const host::CommandCall&, const host::Reply&);

// The start-up reports are acknowledged only: nothing is stored or logged.
void acknowledge(host::App&, const host::CommandCall&, const host::Reply& reply) {
    reply.resolve(nullptr);
}

void report_startup_phase(host::App&, const host::CommandCall& call, const host::Reply& reply) {
    if (auto phase = host::arg<std::string>(call, "phase"); !phase) {
        reply.reject(phase.error());
        return;
    }
    reply.resolve(nullptr);
}

// This build keeps no native recovery report.
void take_recovery_report(host::App&, const host::CommandCall&, const host::Reply& reply) {
    reply.resolve(nullptr);
}

const std::unordered_map<std::string_view, Handler>& command_table() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"report_startup_phase", report_startup_phase},
        {"report_startup_hazards_settled", acknowledge},
        {"take_recovery_report", take_recovery_report},
    };
    return table;
}

}  // namespace

bool dispatch_command(host::App& app, const host::CommandCall& call, const host::Reply& reply) {
    const auto& table = command_table();
    const auto it = table.find(call.name);
    if (it == table.end()) return false;
    it->second(app, call, reply);
    return true;
}

}  // namespace tw::app
