#include "stem_engine/qt_http_client.hpp"

#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "stem_engine/http_wire.hpp"

namespace stem_engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxPiece = 1024 * 1024;

enum class Wait { ready, cancelled, timed_out };

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool web_scheme(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

// The path and query as the request line carries them.
std::string request_target(const QUrl& url) {
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty()) target = QStringLiteral("/");
    if (url.hasQuery()) target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return target.toStdString();
}

// The host (in brackets when it is an IPv6 address) and the port unless it is the default.
std::string authority(const QUrl& url) {
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    const int standard = url.scheme() == "https" ? 443 : 80;
    if (url.port() != -1 && url.port() != standard)
        host += QLatin1Char(':') + QString::number(url.port());
    return host.toStdString();
}

// One GET in flight over a socket of its own, on the thread that made the request. The
// request carries "Host" and "Accept: */*" only: a network manager would add a user agent,
// languages and encodings of its own, which the download has no use for.
class QtResponse final : public HttpResponse {
public:
    QtResponse(const HttpGetLimits& limits, const std::atomic<bool>& cancel)
        : limits_(limits), cancel_(cancel) {}

    // Sends the GET and waits for the final response head, following redirects (we follow
    // them ourselves so the count and the schemes are ours to check).
    std::expected<void, HttpFailure> open(QUrl url) {
        for (int redirects = 0;; ++redirects) {
            if (auto head = request(url); !head) return head;
            const auto location = head_.headers.find("location");
            if (!is_redirect(head_.status) || location == head_.headers.end() ||
                location->second.empty())
                return {};
            if (redirects == limits_.max_redirects)
                return std::unexpected(HttpFailure{false, "too many redirects"});
            const QUrl target = url.resolved(QUrl(QString::fromStdString(location->second)));
            if (!target.isValid() || !web_scheme(target))
                return std::unexpected(HttpFailure{false, "redirect to an unsupported URL"});
            url = target;
        }
    }

    int status() const override { return head_.status; }

    std::expected<std::optional<std::string>, HttpFailure> next_piece() override {
        while (true) {
            if (body_->has_data()) return std::optional<std::string>(body_->take(kMaxPiece));
            if (body_->complete()) return std::optional<std::string>();
            if (ended()) {
                if (auto done = body_->closed(); !done)
                    return std::unexpected(HttpFailure{false, failure_or(done.error())});
                continue;
            }
            const auto started = Clock::now();
            const Wait end = wait_until([&] { return socket_->bytesAvailable() > 0 || ended(); },
                                        [&] { return started + limits_.read_timeout; });
            if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
            if (end == Wait::timed_out)
                return std::unexpected(HttpFailure{false, "operation timed out"});
            if (auto fed = body_->feed(read_all()); !fed)
                return std::unexpected(HttpFailure{false, fed.error()});
        }
    }

private:
    // Connects (within the connect limit), sends the request and reads the head (within
    // the read limit of the moment the request went out).
    std::expected<void, HttpFailure> request(const QUrl& url) {
        reset_socket(url.scheme() == "https");
        const auto port = static_cast<quint16>(url.port(url.scheme() == "https" ? 443 : 80));
        auto* tls = qobject_cast<QSslSocket*>(socket_.get());
        if (tls)
            tls->connectToHostEncrypted(url.host(), port);
        else
            socket_->connectToHost(url.host(), port);
        const auto started = Clock::now();
        Wait end = wait_until([&] { return (tls ? tls->isEncrypted() : connected()) || failed_; },
                              [&] { return started + limits_.connect_timeout; });
        if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
        if (end == Wait::timed_out)
            return std::unexpected(HttpFailure{false, "connection timed out"});
        if (failed_) return std::unexpected(HttpFailure{false, failure_});

        socket_->write(
            QByteArray::fromStdString(http_wire::get_request(request_target(url), authority(url))));
        const auto sent = Clock::now();
        std::string buffer;
        std::size_t at = 0;  // where the head being read starts: interim heads lie before it
        while (true) {
            buffer += read_all();
            auto parsed = http_wire::parse_head(std::string_view(buffer).substr(at));
            if (!parsed) return std::unexpected(HttpFailure{false, parsed.error()});
            if (*parsed && http_wire::is_interim((*parsed)->head.status)) {
                // "100 Continue" and its kind come before the answer; all of them together
                // are held to the size of one head.
                at += (*parsed)->length;
                if (at > http_wire::kMaxHeadBytes)
                    return std::unexpected(HttpFailure{false, "too many interim responses"});
                continue;
            }
            if (*parsed) {
                // A redirect's body is never read; the file's must be in a coding read here.
                const int status = (*parsed)->head.status;
                if (auto read = http_wire::check_codings((*parsed)->head);
                    !read && status >= 200 && status < 300)
                    return std::unexpected(HttpFailure{false, read.error(), true});
                head_ = std::move((*parsed)->head);
                body_.emplace(head_);
                if (auto fed = body_->feed(std::string_view(buffer).substr(at + (*parsed)->length));
                    !fed)
                    return std::unexpected(HttpFailure{false, fed.error()});
                return {};
            }
            if (ended())
                return std::unexpected(
                    HttpFailure{false, failure_or("the connection closed before the response")});
            end = wait_until([&] { return socket_->bytesAvailable() > 0 || ended(); },
                             [&] { return sent + limits_.read_timeout; });
            if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
            if (end == Wait::timed_out)
                return std::unexpected(HttpFailure{false, "operation timed out"});
        }
    }

    void reset_socket(bool tls) {
        if (socket_) socket_->abort();
        socket_ = tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
        failed_ = false;
        failure_.clear();
        body_.reset();
        head_ = {};
        QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError error) {
                             // The server closing after its answer is how a body may end.
                             if (error == QAbstractSocket::RemoteHostClosedError) return;
                             failed_ = true;
                             failure_ = socket_->errorString().toStdString();
                         });
    }

    bool connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

    // Nothing more will arrive: the connection is gone and its bytes are read.
    bool ended() const {
        return (failed_ || socket_->state() == QAbstractSocket::UnconnectedState) &&
               socket_->bytesAvailable() == 0;
    }

    std::string failure_or(const std::string& otherwise) const {
        return failed_ ? failure_ : otherwise;
    }

    std::string read_all() {
        const QByteArray bytes = socket_->readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // Runs this thread's event loop until `ready`, the cancel flag or the deadline.
    template <typename Ready, typename Deadline>
    Wait wait_until(Ready ready, Deadline deadline) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(static_cast<int>(limits_.cancel_poll.count()));
        QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        QAbstractSocket* socket = socket_.get();
        QObject::connect(socket, &QAbstractSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            QObject::connect(tls, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
        poll.start();
        while (true) {
            if (ready()) return Wait::ready;
            if (cancel_.load()) return Wait::cancelled;
            if (Clock::now() >= deadline()) return Wait::timed_out;
            loop.exec();
        }
    }

    HttpGetLimits limits_;
    const std::atomic<bool>& cancel_;
    // Made before any socket: it gives a thread not started by Qt (a blocking task's) the
    // event dispatcher a socket needs for its notifiers.
    QEventLoop dispatcher_;
    std::unique_ptr<QTcpSocket> socket_;
    bool failed_ = false;
    std::string failure_;
    http_wire::Head head_;
    std::optional<http_wire::BodyReader> body_;
};

}  // namespace

std::expected<std::unique_ptr<HttpResponse>, HttpFailure> QtHttpClient::get(
    const std::string& url, const HttpGetLimits& limits, const std::atomic<bool>& cancel) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || !web_scheme(parsed) || parsed.host().isEmpty()) {
        return std::unexpected(HttpFailure{false, "unsupported URL '" + url + "'"});
    }
    auto response = std::make_unique<QtResponse>(limits, cancel);
    if (auto head = response->open(parsed); !head) return std::unexpected(head.error());
    return response;
}

}  // namespace stem_engine
