/*
 * Picks links with the program's own schemes out of launch arguments and passes them to the page.
 * Links from the first launch wait in current_ until the page asks with get_current; those of a
 * later launch replace them and are also announced by an event. A mutex guards current_ between
 * the two.
 */
#include "deep_link_registration.h"
#include "host/app.h"
#include "host/deep_link.h"
#include "host/logging.h"

namespace tw::host {

DeepLinkService::DeepLinkService(std::vector<std::string> schemes,
                                 std::vector<std::string> launch_args)
    : schemes_(std::move(schemes)) {
    current_ = links_in(launch_args);
}

std::vector<std::string> DeepLinkService::links_in(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        for (const std::string& scheme : schemes_) {
            // Needs the scheme, a colon and at least one character more: for "app", "app:x"
            // passes, while "app:" and "apple:x" do not.
            if (a.size() > scheme.size() + 1 && a.compare(0, scheme.size(), scheme) == 0 &&
                a[scheme.size()] == ':') {
                out.push_back(a);
            }
        }
    }
    return out;
}

bool DeepLinkService::handle(App&, std::string_view command, const CommandCall&,
                             const Reply& reply) {
    if (command != "get_current") return false;
    std::lock_guard lock(mutex_);
    reply.resolve(current_.empty() ? Json(nullptr) : Json(current_));
    return true;
}

void DeepLinkService::on_ready(App&) {
    for (const std::string& scheme : schemes_) {
        // A failure is only logged, so the remaining schemes are still registered.
        if (auto done = platform::register_url_scheme(scheme); !done) {
            log(LogLevel::Warn, "app_lib",
                "Could not register the " + scheme + " link scheme: " + done.error());
        }
    }
}

void DeepLinkService::on_new_launch(App& app, const std::vector<std::string>& args) {
    std::vector<std::string> links = links_in(args);
    // A launch without links leaves the earlier ones in place.
    if (links.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Stored before the event, so a page that then asks get_current finds the new links; the
        // lock is released before emitting.
        current_ = links;
    }
    app.emit_event(kNewUrlEvent, Json(links));
}

}  // namespace tw::host
