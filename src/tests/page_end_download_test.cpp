// A splitter pack download the page started stops with the page: once its process ends, the
// download is cancelled as the page would cancel it (answered as a cancellation, as the page's
// own Cancel is), its partial file goes, and the next page finds the pack absent and can start
// a download of its own. The pack comes from a loopback server that sends part of it and then
// waits; the page's end goes through its bridge.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "bridge.h"
#include "known_folders.h"
#include "shell_test_app.h"

using namespace tw;
using host::CommandResult;
using host::Json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPackBytes = 4 * 1024 * 1024;
constexpr std::size_t kSentBeforeTheEnd = 256 * 1024;

std::string hex_sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Sends the answer's head and the first part of the pack to whoever asks, then nothing more.
class StallingPackServer {
public:
    explicit StallingPackServer(std::string pack) : pack_(std::move(pack)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                request_ += socket->readAll();
                if (!request_.contains("\r\n\r\n") || sent_) return;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Length: " +
                    QByteArray::number(qsizetype(pack_.size())) + "\r\n\r\n");
                socket->write(pack_.data(), kSentBeforeTheEnd);
                sent_ = true;
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool sent() const { return sent_; }

private:
    std::string pack_;
    QTcpServer server_;
    QByteArray request_;
    bool sent_ = false;
};

// The one pack of the test catalogue, downloaded from the server.
Json catalogue(const std::string& sha256, quint16 port) {
    return {
        {"models",
         {{{"id", "test-4s"},
           {"label", "4-Stem Splitter Pack"},
           {"description", "Drums, bass, vocals and everything else."},
           {"fileName", "ggml-model-test-4s-f16.bin"},
           {"format", "ggml"},
           {"stemCount", 4},
           {"sizeBytes", kPackBytes},
           {"sha256", sha256},
           {"originUrl", "http://127.0.0.1:" + std::to_string(port) + "/pack.bin"},
           {"originLabel", "a loopback server"},
           {"acceptanceVersion", 1},
           {"licence", {{"name", "MIT Licence"}, {"version", "mit-test"}, {"text", "test"}}}}}}};
}

template <typename Done>
void spin_until(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A call of the page now loaded through its bridge: the answer, or the error's message.
std::pair<bool, Json> bridge_call(host::Bridge& bridge, int id, const std::string& name,
                                  const Json& args) {
    std::optional<std::pair<bool, Json>> answer;
    auto connection = QObject::connect(&bridge, &host::Bridge::reply,
                                       [&](int got, bool ok, const QString& payload) {
                                           if (got == id)
                                               answer = {ok, Json::parse(payload.toStdString())};
                                       });
    bridge.invoke(id, QString::fromStdString(name), QString::fromStdString(args.dump()));
    spin_until([&] { return answer.has_value(); });
    QObject::disconnect(connection);
    return *answer;
}

}  // namespace

TEST(PageEndDownload, APackDownloadStopsWithThePageThatStartedIt) {
    std::string pack(kPackBytes, '\0');
    for (std::size_t i = 0; i < pack.size(); ++i) pack[i] = char(i * 131 % 251);
    const std::string sha = hex_sha256(pack);
    host::App& app = test_app();  // the Qt application, before any object that needs its loop
    StallingPackServer server(pack);
    TempFolder folder;
    const fs::path catalogue_file = folder.path / "catalogue.json";
    std::ofstream(catalogue_file) << catalogue(sha, server.port()).dump();
    // Read once, when the stem engine first needs it: this test runs in a process of its own.
    setenv("TAMBLEWICK_STEMS_CATALOGUE", catalogue_file.c_str(), 1);

    host::Bridge bridge(app, "main", nullptr);
    bridge.set_page_origin_source([] { return QString::fromUtf8(config::kAppOrigin.data()); });
    bridge.ready();

    // The page starts the download; its answer would reach that page only.
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    const Json acceptance = {
        {"licenceVersion", "mit-test"}, {"sha256", sha}, {"acceptanceVersion", 1}};
    app.dispatch({"stems_download_model",
                  {{"model", "test-4s"}, {"downloadId", "d-1"}, {"acceptance", acceptance}},
                  std::string(config::kAppOrigin),
                  "main",
                  nullptr},
                 host::Reply([answer](CommandResult r) { answer->set_value(std::move(r)); }));
    const auto answered = [&] {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    spin_until([&] { return server.sent() || answered(); });
    ASSERT_FALSE(answered()) << "the download ended before the page: " << [&] {
        const CommandResult r = future.get();
        return r ? r->dump() : r.error().message;
    }();

    // The page's process ends, as the window tells the bridge and the host.
    bridge.page_ended();
    app.page_ended(host::PageEnd{"main", "killed", 9, 0, true});
    spin_until(answered);
    const CommandResult stopped = future.get();
    ASSERT_FALSE(stopped) << stopped->dump();
    // Stopped on the host's request: a cancellation, not a failure.
    EXPECT_EQ(stopped.error().kind, host::ErrorKind::cancelled) << stopped.error();
    EXPECT_EQ(stopped.error().message, "Download cancelled. Partial download removed.");

    // The next page: the pack is absent, no byte of it lies in the models folder, and a
    // download of its own is not refused as one already running.
    bridge.ready();
    const auto status = bridge_call(bridge, 1, "stems_model_status", Json::object());
    ASSERT_TRUE(status.first) << status.second.dump();
    ASSERT_EQ(status.second["models"].size(), 1u) << status.second.dump();
    EXPECT_EQ(status.second["models"][0]["state"], "absent") << status.second.dump();
    const fs::path models = host::platform::standard_folders().app_data / "models";
    std::vector<std::string> left;
    if (fs::exists(models))
        for (const auto& entry : fs::recursive_directory_iterator(models))
            // The user's acceptance of the licence is kept; nothing of the pack is.
            if (entry.is_regular_file() && !entry.path().string().ends_with(".acceptance.json"))
                left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    bridge.invoke(
        2, "stems_download_model",
        QString::fromStdString(
            Json{{"model", "test-4s"}, {"downloadId", "d-2"}, {"acceptance", acceptance}}.dump()));
    bridge.invoke(3, "stems_cancel_model_download", R"({"downloadId":"d-2"})");
    std::optional<std::pair<bool, Json>> second;
    QObject::connect(&bridge, &host::Bridge::reply, [&](int id, bool ok, const QString& payload) {
        if (id == 2) second = {ok, Json::parse(payload.toStdString())};
    });
    spin_until([&] { return second.has_value(); });
    EXPECT_NE(second->second.dump().find("Download cancelled"), std::string::npos)
        << second->second.dump();
    // The page's own Cancel reaches it as a cancellation too.
    EXPECT_FALSE(second->first);
    EXPECT_EQ(second->second["kind"], "cancelled") << second->second.dump();
    unsetenv("TAMBLEWICK_STEMS_CATALOGUE");
}
