/*
 * Runs the credential service's read, write and delete commands through the app and compares the
 * result with what the desktop's Secret Service holds. The two suites need opposite surroundings:
 * WithStore needs a reachable store and the secret-tool program, while WithoutStore expects the
 * same write to fail, so they cannot both pass in one environment. Entries outlive a single call,
 * so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/services.h"
#include "test_app.h"

using namespace tw::host;

namespace {

const char* kStoreName = "studio.velloran.tamblewick.test";

App& app() {
    std::vector<std::unique_ptr<HostService>> services;
    services.push_back(make_credential_service(kStoreName));
    return test_support::app_with(std::move(services));
}

CommandResult call(const std::string& command, Json args) {
    return test_support::call(app(), "plugin:credentials|" + command, std::move(args));
}

// What an independent client of the Secret Service finds under our entry.
std::string secret_tool_lookup() {
    QProcess p;
    p.start("secret-tool", {"lookup", "server", kStoreName, "user", "app_token"});
    p.waitForFinished(10000);
    // A tool that did not start gives an empty string, just as a missing entry does. The
    // comparison with kSecret after the write shows that the lookup works before an empty result
    // is read as deleted.
    return p.readAllStandardOutput().toStdString();
}

// True when any file under `folder` holds `needle`.
bool any_file_holds(const std::filesystem::path& folder, const std::string& needle) {
    if (!std::filesystem::exists(folder)) return false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find(needle) != std::string::npos) return true;
    }
    return false;
}

// Stored as plain text: read must return this same string, not a parsed object. The token part is
// what the tests look for in errors and files.
const std::string kSecret = R"({"token":"tok-5e3c","expiresAt":"2027-03-01T00:00:00Z"})";

}  // namespace

TEST(WithStore, WritesReadsAndDeletesTheOneEntry) {
    // The store must hold no app_token entry at the start; one left by an earlier run fails here.
    ASSERT_EQ(*call("read", {{"key", "app_token"}}), Json(nullptr));
    ASSERT_TRUE(call("write", {{"key", "app_token"}, {"secret", kSecret}}));
    EXPECT_EQ(*call("read", {{"key", "app_token"}}), Json(kSecret));
    // Filed where other Secret Service clients find it: the store name and the key.
    EXPECT_EQ(secret_tool_lookup(), kSecret);

    ASSERT_TRUE(call("delete", {{"key", "app_token"}}));
    EXPECT_EQ(*call("read", {{"key", "app_token"}}), Json(nullptr));
    EXPECT_EQ(secret_tool_lookup(), "");
    EXPECT_TRUE(call("delete", {{"key", "app_token"}})) << "deleting twice is not an error";
}

TEST(WithStore, RefusesEveryOtherEntry) {
    for (const char* command : {"read", "write", "delete"}) {
        const auto refused = call(command, {{"key", "password"}, {"secret", "x"}});
        ASSERT_FALSE(refused) << command;
        EXPECT_EQ(refused.error().message, "unknown credential: password");
    }
    // A missing key is an argument error, unlike a key that names another entry.
    EXPECT_TRUE(call("read", Json::object()).error().message.starts_with("invalid args `key`"));
}

TEST(WithoutStore, FailsWithoutWritingTheSecretAnywhere) {
    const auto written = call("write", {{"key", "app_token"}, {"secret", kSecret}});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.starts_with("credential store unavailable"))
        << written.error();
    // The error may tell why the write failed but must not quote the secret.
    EXPECT_EQ(written.error().message.find("tok-5e3c"), std::string::npos);
    EXPECT_FALSE(call("read", {{"key", "app_token"}}));
    EXPECT_FALSE(any_file_holds(test_support::home(), "tok-5e3c"));
}
