#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "host/permissions.h"
#include "host/services.h"
#include "test_app.h"

using namespace tw::host;

namespace {

App& app() {
    return test_support::service_app();
}

CommandResult call(std::string name, Json args = Json::object()) {
    return test_support::call(app(), std::move(name), std::move(args));
}

// A tiny HTTP server on the sharing service's development origin (in the scope):
// "/hello" answers a body, "/away" redirects outside the scope, "/slow" never answers.
class LoopbackServer {
public:
    bool start() {
        if (!server_.listen(QHostAddress::LocalHost, 4321)) return false;
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    if (request.startsWith("GET /hello")) {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\nConnection: "
                            "close\r\n\r\nhello");
                    } else if (request.startsWith("GET /hop")) {
                        // "/hop3" leads to "/hop2", then "/hop1", then "/hello".
                        const int left = request.mid(8, 1).toInt();
                        const QByteArray next =
                            left > 1 ? "/hop" + QByteArray::number(left - 1) : "/hello";
                        socket->write("HTTP/1.1 302 Found\r\nLocation: http://localhost:4321" +
                                      next + "\r\nContent-Length: 0\r\n\r\n");
                    } else if (request.startsWith("GET /echo")) {
                        // Answers with the authorization header it was sent, if any.
                        QByteArray auth = "none";
                        for (const QByteArray& line : request.split('\n')) {
                            if (line.toLower().startsWith("authorization:"))
                                auth = line.mid(14).trimmed();
                        }
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                                      QByteArray::number(auth.size()) +
                                      "\r\nConnection: close\r\n\r\n" + auth);
                    } else if (request.startsWith("GET /to-")) {
                        // "/to-same" stays on localhost, "/to-other" moves to 127.0.0.1.
                        const QByteArray host =
                            request.startsWith("GET /to-same") ? "localhost" : "127.0.0.1";
                        socket->write("HTTP/1.1 302 Found\r\nLocation: http://" + host +
                                      ":4321/echo\r\nContent-Length: 0\r\n\r\n");
                    } else if (request.startsWith("GET /away")) {
                        socket->write(
                            "HTTP/1.1 302 Found\r\nLocation: "
                            "http://127.0.0.1:4321/hello\r\nContent-Length: 0\r\n\r\n");
                    } else {
                        return;  // "/slow": no answer
                    }
                    socket->flush();
                    socket->disconnectFromHost();
                });
            }
        });
        return true;
    }

private:
    QTcpServer server_;
};

Json config(const std::string& url) {
    return {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", Json::array()}}}};
}

}  // namespace

TEST(HttpService, RefusesUrlsOutsideTheScopeBeforeSending) {
    for (const char* url : {"https://example.org/", "http://localhost:4322/x",
                            "https://localhost:4321/x", "http://localhost:4321@example.org/"}) {
        EXPECT_EQ(call("plugin:http|fetch", config(url)).error(),
                  std::string("url not allowed on the configured scope: ") + url);
    }
    EXPECT_TRUE(call("plugin:http|fetch", {{"clientConfig", "x"}})
                    .error()
                    .message.starts_with("invalid args `clientConfig`"));
}

TEST(HttpService, StreamsTheBodyAndJudgesRedirects) {
    app();
    LoopbackServer server;
    if (!server.start()) GTEST_SKIP() << "port 4321 is in use";

    auto rid = call("plugin:http|fetch", config("http://localhost:4321/hello"));
    ASSERT_TRUE(rid) << rid.error();
    auto head = call("plugin:http|fetch_send", {{"rid", *rid}});
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ((*head)["status"], 200);
    std::string body;
    for (int i = 0; i < 10; ++i) {
        auto piece = call("plugin:http|fetch_read_body", {{"rid", *rid}});
        ASSERT_TRUE(piece) << piece.error();
        if ((*piece)["done"] == true) break;
        body +=
            QByteArray::fromBase64(QByteArray::fromStdString((*piece)["data"].get<std::string>()))
                .toStdString();
    }
    EXPECT_EQ(body, "hello");

    // 127.0.0.1 is another origin than localhost: the redirect leaves the scope.
    auto away = call("plugin:http|fetch", config("http://localhost:4321/away"));
    ASSERT_TRUE(away);
    auto refused = call("plugin:http|fetch_send", {{"rid", *away}});
    ASSERT_FALSE(refused) << refused->dump();
    EXPECT_EQ(refused.error(),
              "url not allowed on the configured scope: http://127.0.0.1:4321/hello");
}

TEST(HttpService, CancelEndsAWaitingSend) {
    app();
    LoopbackServer server;
    if (!server.start()) GTEST_SKIP() << "port 4321 is in use";
    auto rid = call("plugin:http|fetch", config("http://localhost:4321/slow"));
    ASSERT_TRUE(rid);
    std::optional<CommandResult> sent;
    CommandCall send{
        "plugin:http|fetch_send", {{"rid", *rid}}, std::string(tw::config::kAppOrigin), "main"};
    app().dispatch(send, Reply([&](CommandResult r) { sent = std::move(r); }));
    EXPECT_FALSE(sent);
    ASSERT_TRUE(call("plugin:http|fetch_cancel", {{"rid", *rid}}));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->error(), "Request cancelled");
}

TEST(HttpService, RedirectChainsAreFollowedWithinTheLimit) {
    app();
    LoopbackServer server;
    if (!server.start()) GTEST_SKIP() << "port 4321 is in use";
    auto send = [](int max_redirects) {
        Json args = config("http://localhost:4321/hop3");
        args["clientConfig"]["maxRedirections"] = max_redirects;
        auto rid = call("plugin:http|fetch", args);
        EXPECT_TRUE(rid) << rid.error();
        return call("plugin:http|fetch_send", {{"rid", *rid}});
    };
    for (int limit : {3, 5, 10}) {
        auto head = send(limit);
        ASSERT_TRUE(head) << limit << ": " << head.error();
        EXPECT_EQ((*head)["status"], 200) << limit;
        EXPECT_EQ((*head)["url"], "http://localhost:4321/hello") << limit;
    }
    EXPECT_EQ(send(2).error(), "too many redirects");
}

TEST(HttpService, DropsTheAuthorizationHeaderOnARedirectToAnotherOrigin) {
    App& a = app();
    LoopbackServer server;
    if (!server.start()) GTEST_SKIP() << "port 4321 is in use";
    // Both loopback names in scope: they are two origins of one server.
    auto scope = std::make_shared<CommandScope>();
    scope->allow = {{tw::config::ScopeValue::Kind::Url, "http://localhost:4321/*"},
                    {tw::config::ScopeValue::Kind::Url, "http://127.0.0.1:4321/*"}};
    auto service = make_http_service();
    auto run = [&](const std::string& command, Json args) {
        std::optional<CommandResult> out;
        CommandCall c{"plugin:http|" + command, std::move(args),
                      std::string(tw::config::kAppOrigin), "main", scope};
        service->handle(a, command, c, Reply([&](CommandResult r) { out = std::move(r); }));
        QElapsedTimer timer;
        timer.start();
        while (!out && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return out.value_or(std::unexpected(CommandError(ErrorKind::failed, "no answer")));
    };
    auto echoed = [&](const std::string& path) {
        Json args = config("http://localhost:4321" + path);
        args["clientConfig"]["headers"] = Json::array(
            {Json::array({"Authorization", "Bearer s3"}), Json::array({"X-Kept", "1"})});
        auto rid = run("fetch", args);
        EXPECT_TRUE(rid) << rid.error();
        auto head = run("fetch_send", {{"rid", *rid}});
        EXPECT_TRUE(head) << head.error();
        std::string body;
        for (int i = 0; i < 10; ++i) {
            auto piece = run("fetch_read_body", {{"rid", *rid}});
            if (!piece || (*piece)["done"] == true) break;
            body += QByteArray::fromBase64(
                        QByteArray::fromStdString((*piece)["data"].get<std::string>()))
                        .toStdString();
        }
        return body;
    };
    EXPECT_EQ(echoed("/to-same"), "Bearer s3");
    EXPECT_EQ(echoed("/to-other"), "none");
}
