// The asset table the program is built with: every picture of the inventory is there,
// holds the picture its name says, and is served with its media type, never as the page.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/asset_table.h"

using namespace tw::config;

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

std::uint16_t little_endian(const std::string& bytes, std::size_t at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

// Width and height from a PNG's header chunk; zero for bytes that are not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
    if (bytes.size() < 24 || !bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR")
        return {0, 0};
    return {big_endian(bytes, 16), big_endian(bytes, 20)};
}

std::string served(std::string_view path, std::string* mime = nullptr) {
    const auto response = resolve_asset(embedded_asset_table(), path);
    if (!response || response->path != path) return {};
    if (mime) *mime = response->mime;
    return response->body;
}

}  // namespace

TEST(EmbeddedAssets, EveryPictureIsThereAtItsSizeAndServedAsAPicture) {
    const struct {
        const char* path;
        std::uint32_t width, height;
    } pictures[] = {
        {"/assets/icon-72x72.png", 72, 72},
        {"/assets/icon-96x96.png", 96, 96},
        {"/assets/icon-128x128.png", 128, 128},
        {"/assets/icon-144x144.png", 144, 144},
        {"/assets/icon-152x152.png", 152, 152},
        {"/assets/icon-192x192.png", 192, 192},
        {"/assets/icon-384x384.png", 384, 384},
        {"/assets/icon-512x512.png", 512, 512},
        {"/assets/icon-512x512-original.png", 512, 512},
        {"/assets/favicon-16.png", 16, 16},
        {"/assets/favicon-32.png", 32, 32},
        {"/assets/favicon-48.png", 48, 48},
        {"/assets/favicon-64.png", 64, 64},
        {"/assets/favicon.png", 32, 32},
        {"/assets/velloran-mark.png", 512, 512},
        {"/logo192.png", 192, 192},
        {"/logo512.png", 512, 512},
    };
    for (const auto& picture : pictures) {
        std::string mime;
        const std::string bytes = served(picture.path, &mime);
        EXPECT_EQ(mime, "image/png") << picture.path;
        EXPECT_EQ(png_size(bytes), std::make_pair(picture.width, picture.height)) << picture.path;
    }
    // Both .ico names of the assets folder hold the 32-pixel PNG, as their media type says not.
    std::string mime;
    EXPECT_EQ(png_size(served("/assets/favicon.ico", &mime)), std::make_pair(32u, 32u));
    EXPECT_EQ(mime, "image/vnd.microsoft.icon");
    EXPECT_TRUE(served("/assets/favicon.svg", &mime).starts_with("<svg"));
    EXPECT_EQ(mime, "image/svg+xml");
}

// Every device drawing of the page's sources (the model table names each model's) has its
// picture in the table, rendered at twice the device page's box.
TEST(EmbeddedAssets, EveryDeviceDrawingHasItsPicture) {
    std::vector<std::string> drawings;
    for (const auto& entry : std::filesystem::directory_iterator(DEVICE_DRAWINGS)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("device-") && name.ends_with(".svg")) drawings.push_back(name);
    }
    // The three models of today at least: a wrong folder must not pass with none.
    ASSERT_GE(drawings.size(), 3u) << DEVICE_DRAWINGS;
    for (const std::string& drawing : drawings) {
        const std::string path =
            "/assets/devices/" + drawing.substr(0, drawing.size() - 4) + ".png";
        std::string mime;
        const std::string bytes = served(path, &mime);
        EXPECT_EQ(mime, "image/png") << path;
        EXPECT_EQ(png_size(bytes), std::make_pair(480u, 320u)) << path;
    }
}

TEST(EmbeddedAssets, SharedPicturesAreStoredOnce) {
    const AssetTable& table = embedded_asset_table();
    const std::pair<const char*, const char*> shared[] = {
        {"/logo512.png", "/assets/velloran-mark.png"},
        {"/assets/icon-512x512-original.png", "/assets/icon-512x512.png"},
        {"/assets/favicon.ico", "/assets/favicon-32.png"},
        {"/assets/favicon.png", "/assets/favicon-32.png"},
    };
    for (const auto& [path, original] : shared) {
        const AssetEntry* a = table.find(path);
        const AssetEntry* b = table.find(original);
        ASSERT_TRUE(a && b) << path;
        EXPECT_EQ(a->offset, b->offset) << path;
    }
}

TEST(EmbeddedAssets, TheFaviconIsAnIconOfFourSizes) {
    std::string mime;
    const std::string ico = served("/favicon.ico", &mime);
    EXPECT_EQ(mime, "image/vnd.microsoft.icon");
    ASSERT_GE(ico.size(), 6u + 4 * 16);
    EXPECT_EQ(little_endian(ico, 2), 1);  // an icon, not a cursor
    ASSERT_EQ(little_endian(ico, 4), 4);
    constexpr std::uint32_t kSides[] = {16, 24, 32, 64};
    for (int i = 0; i < 4; ++i) {
        const std::size_t entry = 6 + 16 * std::size_t(i);
        const std::uint32_t side = std::uint8_t(ico[entry]);
        const std::size_t offset =
            little_endian(ico, entry + 12) | (std::size_t(little_endian(ico, entry + 14)) << 16);
        ASSERT_LT(offset, ico.size());
        EXPECT_EQ(png_size(ico.substr(offset)), std::make_pair(side, side)) << "image " << i;
        EXPECT_EQ(side, kSides[i]);
    }
}

TEST(EmbeddedAssets, ThePageNamesTheFaviconAndTheManifestItsIcons) {
    const std::string page = served("/index.html");
    EXPECT_NE(page.find(R"(<link rel="icon" href="/favicon.ico")"), std::string::npos);
    EXPECT_NE(page.find(R"(href="/assets/icon-192x192.png")"), std::string::npos);
    const std::string manifest = served("/manifest.json");
    for (const char* icon : {R"("src": "favicon.ico")", R"("sizes": "64x64 32x32 24x24 16x16")",
                             R"("type": "image/x-icon")", R"("src": "assets/icon-512x512.png")"})
        EXPECT_NE(manifest.find(icon), std::string::npos) << icon;
    // A route is answered with the page.
    EXPECT_EQ(resolve_asset(embedded_asset_table(), "/project-viewer")->path, "/index.html");
}
