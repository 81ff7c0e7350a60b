#pragma once
// The program's fixed, compiled-in description of itself: identity, its one window,
// the page's content security policy, icons and service settings.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/asset_table.h"
#include "config/permissions.h"
#include "config/remote_origins.h"

namespace tw::config {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    bool create = true;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool visible = true;
    bool decorations = true;
    bool drag_drop_enabled = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool use_https_scheme = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string csp;      // without the script hashes, which are added per page
    std::string dev_url;  // the front-end development server
    // Built for development (TAMBLEWICK_DEVELOPMENT_BUILD): only then does the development
    // server's origin count as one of the program's own.
    bool development_build = false;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::vector<std::string> deep_link_schemes;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string description;
    std::string package_name;
    std::string authors;
};

struct AppContext {
    AppConfig config;
    const AssetTable* assets = nullptr;
    std::span<const std::uint8_t> default_window_icon;  // 32x32 RGBA
    PackageInfo package;
    PermissionTables permissions;
};

// Builds the whole context; throws on broken built-in data (a programming error).
AppContext build_app_context(const AssetTable& assets);

// The page's policy with the given script hashes added to the script sources.
std::string content_security_policy(const AppConfig& config, std::span<const std::string> hashes);

// The origin under which the application pages are served.
inline constexpr std::string_view kAppScheme = "twapp";
inline constexpr std::string_view kAppOrigin = "twapp://localhost";

}  // namespace tw::config
