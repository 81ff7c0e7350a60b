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

// A tiny HTTP server on a port the system picks: "/hello" answers a body, "/away" redirects to
// the other loopback name (another origin), "/slow" never answers and "/trickle" sends its
// headers and one piece, then nothing. It counts the requests it got and the connections the
// client closed.
class LoopbackServer {
public:
    LoopbackServer() {
        // Port 0: the system picks a free port, so a port in use elsewhere cannot stop the test.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)) << "no loopback port";
        const QByteArray port = QByteArray::number(server_.serverPort());
        QObject::connect(&server_, &QTcpServer::newConnection, [this, port] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closed_; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, port] {
                    const QByteArray request = socket->readAll();
                    ++requests_;
                    if (request.startsWith("GET /trickle")) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
                        socket->flush();
                        return;
                    }
                    if (request.startsWith("GET /hello")) {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\nConnection: "
                            "close\r\n\r\nhello");
                    } else if (request.startsWith("GET /hop")) {
                        // "/hop3" leads to "/hop2", then "/hop1", then "/hello".
                        const int left = request.mid(8, 1).toInt();
                        const QByteArray next =
                            left > 1 ? "/hop" + QByteArray::number(left - 1) : "/hello";
                        socket->write("HTTP/1.1 302 Found\r\nLocation: http://localhost:" + port +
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
                        socket->write("HTTP/1.1 302 Found\r\nLocation: http://" + host + ":" +
                                      port + "/echo\r\nContent-Length: 0\r\n\r\n");
                    } else if (request.startsWith("GET /away")) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + port +
                                      "/hello\r\nContent-Length: 0\r\n\r\n");
                    } else {
                        return;  // "/slow": no answer
                    }
                    socket->flush();
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // "http://localhost:<port><path>", and the same on the other loopback name.
    std::string url(const std::string& path) const { return origin("localhost") + path; }
    std::string other_url(const std::string& path) const { return origin("127.0.0.1") + path; }
    std::string origin(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(server_.serverPort());
    }
    int requests() const { return requests_; }
    int closed() const { return closed_; }

private:
    QTcpServer server_;
    int requests_ = 0;
    int closed_ = 0;
};

// Runs the event loop until `done` holds, for at most ten seconds; whether it came to hold.
template <typename Done>
bool process_until(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

Json config(const std::string& url) {
    return {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", Json::array()}}}};
}

// The http service called with a scope of the server's origins, as the permission check
// grants it for the configured ones: `localhost` only, or both loopback names.
class ScopedHttp {
public:
    ScopedHttp(const LoopbackServer& server, bool both_names = false)
        : scope_(std::make_shared<CommandScope>()), service_(make_http_service()) {
        scope_->allow = {{tw::config::ScopeValue::Kind::Url, server.origin("localhost") + "/*"}};
        if (both_names)
            scope_->allow.push_back(
                {tw::config::ScopeValue::Kind::Url, server.origin("127.0.0.1") + "/*"});
    }

    // Starts a call; `answer` is set once the service replies.
    void start(const std::string& command, Json args, std::optional<CommandResult>& answer) {
        CommandCall c{"plugin:http|" + command, std::move(args),
                      std::string(tw::config::kAppOrigin), "main", scope_};
        service_->handle(app(), command, c,
                         Reply([&answer](CommandResult r) { answer = std::move(r); }));
    }

    CommandResult run(const std::string& command, Json args) {
        std::optional<CommandResult> out;
        start(command, std::move(args), out);
        QElapsedTimer timer;
        timer.start();
        while (!out && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return out.value_or(std::unexpected(CommandError(ErrorKind::failed, "no answer")));
    }

private:
    std::shared_ptr<CommandScope> scope_;
    std::unique_ptr<HostService> service_;
};

}  // namespace

TEST(HttpService, RefusesUrlsOutsideTheScopeBeforeSending) {
    for (const char* url : {"https://example.org/", "http://localhost:4322/x",
                            "https://localhost:4321/x", "http://localhost:4321@example.org/"}) {
        EXPECT_EQ(call("plugin:http|fetch", config(url)).error().message,
                  std::string("url not allowed on the configured scope: ") + url);
    }
    EXPECT_TRUE(call("plugin:http|fetch", {{"clientConfig", "x"}})
                    .error()
                    .message.starts_with("invalid args `clientConfig`"));
}

TEST(HttpService, StreamsTheBodyAndJudgesRedirects) {
    app();
    LoopbackServer server;
    ScopedHttp http(server);

    auto rid = http.run("fetch", config(server.url("/hello")));
    ASSERT_TRUE(rid) << rid.error();
    auto head = http.run("fetch_send", {{"rid", *rid}});
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ((*head)["status"], 200);
    std::string body;
    for (int i = 0; i < 10; ++i) {
        auto piece = http.run("fetch_read_body", {{"rid", *rid}});
        ASSERT_TRUE(piece) << piece.error();
        if ((*piece)["done"] == true) break;
        body +=
            QByteArray::fromBase64(QByteArray::fromStdString((*piece)["data"].get<std::string>()))
                .toStdString();
    }
    EXPECT_EQ(body, "hello");

    // 127.0.0.1 is another origin than localhost: the redirect leaves the scope.
    auto away = http.run("fetch", config(server.url("/away")));
    ASSERT_TRUE(away);
    auto refused = http.run("fetch_send", {{"rid", *away}});
    ASSERT_FALSE(refused) << refused->dump();
    EXPECT_EQ(refused.error().message,
              "url not allowed on the configured scope: " + server.other_url("/hello"));
}

TEST(HttpService, CancelEndsAWaitingSend) {
    app();
    LoopbackServer server;
    ScopedHttp http(server);
    auto rid = http.run("fetch", config(server.url("/slow")));
    ASSERT_TRUE(rid);
    std::optional<CommandResult> sent;
    http.start("fetch_send", {{"rid", *rid}}, sent);
    EXPECT_FALSE(sent);
    ASSERT_TRUE(http.run("fetch_cancel", {{"rid", *rid}}));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->error().message, "Request cancelled");
}

// A cancelled request ends on the wire as well: its connection is closed, before the headers
// came as well as while the body arrives, whatever the request's own time limit.
TEST(HttpService, CancelClosesTheRequestsConnection) {
    app();
    for (const char* path : {"/slow", "/trickle"}) {
        LoopbackServer server;
        ScopedHttp http(server);
        Json args = config(server.url(path));
        args["clientConfig"]["connectTimeout"] = 86'400'000;
        auto rid = http.run("fetch", args);
        ASSERT_TRUE(rid) << path;
        std::optional<CommandResult> sent;
        http.start("fetch_send", {{"rid", *rid}}, sent);
        ASSERT_TRUE(process_until([&] { return server.requests() == 1; })) << path;
        std::optional<CommandResult> read;
        if (std::string(path) == "/trickle") {
            ASSERT_TRUE(process_until([&] { return sent.has_value(); })) << path;
            ASSERT_TRUE(*sent) << sent->error().message;
            auto first = http.run("fetch_read_body", {{"rid", *rid}});
            ASSERT_TRUE(first) << first.error().message;
            http.start("fetch_read_body", {{"rid", *rid}}, read);
        }
        EXPECT_EQ(server.closed(), 0) << path;
        ASSERT_TRUE(http.run(std::string(path) == "/slow" ? "fetch_cancel" : "fetch_cancel_body",
                             {{"rid", *rid}}));
        auto& waiting = std::string(path) == "/slow" ? sent : read;
        ASSERT_TRUE(waiting) << path;
        EXPECT_EQ(waiting->error().message, "Request cancelled") << path;
        EXPECT_EQ(waiting->error().kind, ErrorKind::cancelled) << path;
        EXPECT_TRUE(process_until([&] { return server.closed() == 1; })) << path;
    }
}

TEST(HttpService, RedirectChainsAreFollowedWithinTheLimit) {
    app();
    LoopbackServer server;
    ScopedHttp http(server);
    auto send = [&](int max_redirects) {
        Json args = config(server.url("/hop3"));
        args["clientConfig"]["maxRedirections"] = max_redirects;
        auto rid = http.run("fetch", args);
        EXPECT_TRUE(rid) << rid.error();
        return http.run("fetch_send", {{"rid", *rid}});
    };
    for (int limit : {3, 5, 10}) {
        auto head = send(limit);
        ASSERT_TRUE(head) << limit << ": " << head.error();
        EXPECT_EQ((*head)["status"], 200) << limit;
        EXPECT_EQ((*head)["url"], server.url("/hello")) << limit;
    }
    EXPECT_EQ(send(2).error().message, "too many redirects");
}

TEST(HttpService, DropsTheAuthorizationHeaderOnARedirectToAnotherOrigin) {
    app();
    LoopbackServer server;
    // Both loopback names in scope: they are two origins of one server.
    ScopedHttp http(server, true);
    auto echoed = [&](const std::string& path) {
        Json args = config(server.url(path));
        args["clientConfig"]["headers"] = Json::array(
            {Json::array({"Authorization", "Bearer s3"}), Json::array({"X-Kept", "1"})});
        auto rid = http.run("fetch", args);
        EXPECT_TRUE(rid) << rid.error();
        auto head = http.run("fetch_send", {{"rid", *rid}});
        EXPECT_TRUE(head) << head.error();
        std::string body;
        for (int i = 0; i < 10; ++i) {
            auto piece = http.run("fetch_read_body", {{"rid", *rid}});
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
