/*
 * Checks the application context built from the embedded assets: the main window's settings, the
 * program's identity and the content security policy. The policy is tested as text, first as
 * configured and then with script hashes added for a page, so the order and spacing of its
 * directives matter to these tests.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

using namespace tw::config;

TEST(AppContext, MainWindowOpensHiddenFramelessAndNoSmallerThanItsMinimum) {
    AppContext ctx = build_app_context(embedded_asset_table());
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const WindowConfig& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Tamblewick");
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    EXPECT_EQ(w.min_width, 1200);
    EXPECT_EQ(w.min_height, 700);
    EXPECT_FALSE(w.visible);
#ifdef _WIN32
    EXPECT_FALSE(w.decorations);  // the UI asks for the frame once the page is up
#else
    EXPECT_TRUE(w.decorations);  // no page-drawn title bar here: the system's frame moves it
#endif
    EXPECT_FALSE(w.drag_drop_enabled);
    EXPECT_FALSE(w.incognito);
    EXPECT_EQ(ctx.config.version, "1.6.0");
    EXPECT_EQ(ctx.config.identifier, "studio.velloran.tamblewick");
    // 32 x 32 pixels x 4 bytes.
    EXPECT_EQ(ctx.default_window_icon.size(), 4096u);
    EXPECT_EQ(ctx.config.deep_link_schemes, std::vector<std::string>{"tamblewick"});
}

TEST(AppContext, PolicyAddsTheScriptHashesToScriptSourcesOnly) {
    AppContext ctx = build_app_context(embedded_asset_table());
    const std::string base = ctx.config.csp;
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(
        base.rfind("default-src blob: data: filesystem: ws: wss: twapp: 'unsafe-inline' 'self'", 0),
        0u);
    EXPECT_NE(base.find("; img-src 'self' data: blob: https:"), std::string::npos);
    EXPECT_NE(base.find("; connect-src 'self' ipc: http://ipc.localhost"), std::string::npos);
    // The configured policy has no script directive, so the one found in the page's policy below
    // comes from the hashes.
    EXPECT_EQ(base.find("script-src"), std::string::npos);

    const std::vector<std::string> hashes{"'sha256-AAA='", "'sha256-BBB='"};
    const std::string page = content_security_policy(ctx.config, hashes);
    const auto script = page.find("; script-src ");
    ASSERT_NE(script, std::string::npos);
    EXPECT_NE(page.find("'sha256-AAA=' 'sha256-BBB='", script), std::string::npos);
    // The configured policy must survive unchanged as the beginning; additions go behind it.
    EXPECT_EQ(page.substr(0, base.size()), base);
}

// The directive `name` of the policy, up to the next one.
static std::string directive(const std::string& policy, const std::string& name) {
    const auto start = policy.find("; " + name + " ");
    if (start == std::string::npos) return {};
    const auto end = policy.find(';', start + 2);
    // In "a x; img-src y; b z" the name "img-src" gives "img-src y". The search needs a preceding
    // "; ", so the policy's first directive is never found and gives an empty string.
    return policy.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

TEST(AppContext, CoversMayComeFromTheSharingServiceOnEitherOrigin) {
    const AppContext ctx = build_app_context(embedded_asset_table());
    const std::string images = directive(ctx.config.csp, "img-src");
    EXPECT_EQ(images.rfind("img-src 'self' data: blob: https:", 0), 0u) << images;
    // The development origin is plain HTTP, which "https:" does not take in.
    for (const std::string_view origin : {origins::kSharing, origins::kSharingDev}) {
        // The leading space makes the match begin at the start of a source, not inside another
        // one.
        EXPECT_NE(images.find(" " + std::string(origin)), std::string::npos) << images;
    }
    EXPECT_EQ((images + " ").find(" http: "), std::string::npos) << "no plain-HTTP host at large";
}
