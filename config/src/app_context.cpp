#include "config/app_context.h"

#include <array>
#include <stdexcept>

#include "config/window_icon.h"

namespace tw::config {
namespace {

WindowConfig main_window() {
    WindowConfig w;
    w.label = "main";
    w.url = "index.html";
    w.title = "Tamblewick";
    w.create = true;
    w.width = 800;
    w.height = 600;
    // A minimum, not a maximum: the window effectively opens at 1200 x 700.
    w.min_width = 1200;
    w.min_height = 700;
    w.center = false;
    w.visible = false;  // the set-up step shows it
#ifdef _WIN32
    w.decorations = false;  // the UI asks for the frame at start, after the web view is up
#else
    w.decorations = true;  // the system's own frame: title bar, move, resize
#endif
    w.drag_drop_enabled = false;
    w.incognito = false;
    w.zoom_hotkeys_enabled = false;
    w.use_https_scheme = false;
    return w;
}

void append_source(std::string& out, std::string_view source) {
    if (source.empty()) return;
    out += ' ';
    out += source;
}

// The origin part of a URL ("scheme://host[:port]"); throws when there is none.
std::string origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        throw std::invalid_argument("not a URL: " + std::string(url));
    }
    const auto path_start = url.find('/', scheme_end + 3);
    return std::string(url.substr(0, path_start));
}

std::string default_sources() {
    std::string out = "blob: data: filesystem: ws: wss:";
    append_source(out, std::string(kAppScheme) + ":");
    out += " 'unsafe-inline' 'self'";
    return out;
}

std::string base_policy() {
    std::string csp = "default-src " + default_sources();
    // The sharing service's covers come from its own origin, which on the development
    // origin is plain HTTP: name both, as for its previews.
    csp += "; img-src 'self' data: blob: https:";
    append_source(csp, origins::kSharing);
    append_source(csp, origins::kSharingDev);
    csp += "; media-src 'self' blob: data:";
    append_source(csp, origins::kSharing);
    append_source(csp, origins::kSharingDev);
    csp += "; connect-src 'self' ipc: http://ipc.localhost";
    append_source(csp, origins::kSharingDev);
    append_source(csp, origins::kSharing);
    append_source(csp, origins::kDownload);
    append_source(csp, origins::kWebsite);
    append_source(csp, origins::kAnalyticsApi);
    append_source(csp, origins::kAnalyticsIngest);
    append_source(csp, origins::kMaker);
    return csp;
}

}  // namespace

std::string content_security_policy(const AppConfig& config, std::span<const std::string> hashes) {
    std::string csp = config.csp;
    if (hashes.empty()) return csp;
    // Scripts fall back to the default sources; naming them with the hashes makes the
    // page run only the scripts the program ships (an inline script needs its hash).
    csp += "; script-src " + default_sources();
    for (const std::string& hash : hashes) append_source(csp, hash);
    return csp;
}

AppContext build_app_context(const AssetTable& assets) {
    AppContext context;
    AppConfig& c = context.config;
    c.product_name = "Tamblewick";
    c.version = TAMBLEWICK_VERSION;
    c.identifier = "studio.velloran.tamblewick";
    c.windows.push_back(main_window());
    c.csp = base_policy();
    c.dev_url = origin_of(origins::kDevServer) + "/";
    c.development_build = TAMBLEWICK_DEVELOPMENT_BUILD;
    c.frontend_dist = "../build";
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
    c.deep_link_schemes = {"tamblewick"};
    context.assets = &assets;
    context.default_window_icon = default_window_icon();
    context.package = {"Tamblewick", TAMBLEWICK_VERSION, "Tamblewick", "tamblewick", ""};
    context.permissions = build_permission_tables();
    return context;
}

}  // namespace tw::config
