/*
 * Claims the share_file command and rejects every call to it: a bad argument with its own error, a
 * well-formed call as unavailable.
 */
#include "share/share_plugin.h"

#include "host/command.h"
#include "host/panic_boundary.h"

namespace tw::share {
namespace {

class SharePlugin : public host::HostService {
public:
    std::string_view name() const override { return "tw-share"; }

    bool handle(host::App&, std::string_view command, const host::CommandCall& call,
                const host::Reply& reply) override {
        // False leaves the command unclaimed; true below means claimed, with the outcome delivered
        // through the reply.
        if (command != "share_file") return false;
        // The task holds copies, so it does not depend on the caller's references.
        host::spawn_task([call, reply] {
            // Checked in this order, and the first argument that fails decides the error.
            for (const char* key : {"filename", "dataBase64", "mimeType"}) {
                if (auto value = host::arg<std::string>(call, key); !value)
                    return reply.reject(value.error());
            }
            // This system has no share sheet: the UI saves through the save dialog.
            reply.reject(host::ErrorKind::unavailable, "Not supported on this platform");
        });
        return true;
    }
    std::vector<std::string> commands() const override { return {"share_file"}; }
};

}  // namespace

std::unique_ptr<host::HostService> init_share_plugin() {
    return std::make_unique<SharePlugin>();
}

}  // namespace tw::share
