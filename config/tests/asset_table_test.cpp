/*
 * Checks the embedded asset table against the fixture files it should hold: lookup and
 * decompression, shared storage, the answers to page requests, script hashes and media types.
 * Expected bytes and digests are worked out here from the files on disk, so the table is not
 * compared with itself.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

using namespace tw::config;

namespace {

// The path's own leading slash joins it to the folder. A file that cannot be opened reads as an
// empty string, not as an error.
std::string read_fixture(const std::string& rel) {
    std::ifstream in(std::string(FIXTURE_DIST) + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns three bytes into four characters, padding a short last group with "=". The single byte
// 0x4D gives "TQ==", and a 32-byte SHA-256 digest gives 44 characters ending in one "=".
std::string base64(const unsigned char* data, std::size_t n) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v =
            data[i] << 16 | (i + 1 < n ? data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < n ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < n ? abc[v & 63] : '=';
    }
    return out;
}

}  // namespace

TEST(AssetTable, EveryFileIsFoundByItsPathAndDecompressesToItsBytes) {
    const AssetTable& table = embedded_asset_table();
    for (const char* path : {"/index.html", "/manifest.json", "/assets/app.js", "/assets/chunk.js",
                             "/assets/style.css", "/assets/favicon-32.png", "/assets/favicon.ico",
                             "/assets/font.woff2"}) {
        auto bytes = table.read(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(*bytes, read_fixture(path)) << path;
    }
    EXPECT_EQ(table.find("/assets/missing.js"), nullptr);
    // Lookup is by exact path: the same name without its slash is not found.
    EXPECT_EQ(table.find("assets/app.js"), nullptr) << "paths carry their leading slash";
}

TEST(AssetTable, IdenticalFilesShareOneStream) {
    const AssetTable& table = embedded_asset_table();
    const AssetEntry* png = table.find("/assets/favicon-32.png");
    const AssetEntry* ico = table.find("/assets/favicon.ico");
    ASSERT_TRUE(png && ico);
    // Equal offsets mean both names point at the same stored stream, although their extensions
    // differ.
    EXPECT_EQ(png->offset, ico->offset);
}

// The first three requests name no fixture file and must get the page, with the page's media type.
// The others name a file and must get that file.
TEST(AssetTable, RequestsFallBackToThePage) {
    const AssetTable& table = embedded_asset_table();
    struct Case {
        const char* request;
        const char* answered_by;
        const char* mime;
    } cases[] = {
        {"/", "/index.html", "text/html"},
        {"/project-viewer", "/index.html", "text/html"},
        {"/index", "/index.html", "text/html"},
        {"/assets/style.css", "/assets/style.css", "text/css"},
        {"/assets/app.js", "/assets/app.js", "text/javascript"},
        {"/manifest.json", "/manifest.json", "application/json"},
        // The .ico holds PNG bytes, but its extension decides.
        {"/assets/favicon.ico", "/assets/favicon.ico", "image/vnd.microsoft.icon"},
        {"/assets/favicon-32.png", "/assets/favicon-32.png", "image/png"},
        {"/assets/font.woff2", "/assets/font.woff2", "font/woff2"},
    };
    for (const Case& c : cases) {
        auto response = resolve_asset(table, c.request);
        ASSERT_TRUE(response) << c.request;
        // The response carries the path of the asset that answered, not the requested one, which
        // is how a fallback shows.
        EXPECT_EQ(response->path, c.answered_by) << c.request;
        EXPECT_EQ(response->mime, c.mime) << c.request;
    }
}

TEST(AssetTable, ScriptHashesAreTheDigestsOfTheScriptsInPathOrder) {
    // The hashes cover the uncompressed script bytes, and the single quotes belong to the policy's
    // syntax. Comparing whole vectors also fixes the order, and rules out a hash for any other
    // file.
    const AssetTable& table = embedded_asset_table();
    std::vector<std::string> expected;
    for (const char* path : {"/assets/app.js", "/assets/chunk.js"}) {
        const std::string bytes = read_fixture(path);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        expected.push_back("'sha256-" + base64(digest, sizeof digest) + "'");
    }
    EXPECT_EQ(table.csp_hashes("/index.html"), expected);
}

TEST(AssetMime, UnknownContentIsOctetStream) {
    // Neither the extension nor the leading bytes are known, so the fallback is reached; the next
    // two are settled by extension alone.
    EXPECT_EQ(asset_mime_type("/a.bin", "nothing known"), "application/octet-stream");
    EXPECT_EQ(asset_mime_type("/robots.txt", "User-agent: *"), "text/plain");
    EXPECT_EQ(asset_mime_type("/a.svg", "<svg/>"), "image/svg+xml");
}

TEST(Brotli, CorruptStreamIsRefused) {
    const unsigned char junk[] = {0xde, 0xad, 0xbe, 0xef};
    // A stream that does not decode must give a false result, not partial bytes.
    EXPECT_FALSE(brotli_decompress(junk, sizeof junk, 10));
}
