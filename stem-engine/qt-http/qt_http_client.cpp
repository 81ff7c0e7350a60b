#include "stem_engine/qt_http_client.hpp"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace stem_engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kMaxPiece = 1024 * 1024;
constexpr qint64 kReadBuffer = 4 * 1024 * 1024;

enum class Wait { ready, cancelled, timed_out };

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool web_scheme(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

// One GET in flight: the manager and reply live on the thread that made the request.
class QtResponse final : public HttpResponse {
public:
    QtResponse(const QUrl& url, const HttpGetLimits& limits, const std::atomic<bool>& cancel)
        : limits_(limits), cancel_(cancel) {
        start(url);
    }

    ~QtResponse() override { drop_reply(); }

    // Waits for the final response head, following redirects (we follow them ourselves so
    // the count and the schemes are ours to check).
    std::expected<void, HttpFailure> wait_for_head() {
        for (int redirects = 0;; ++redirects) {
            if (auto head = wait_for_one_head(); !head) return head;
            const QString location = QString::fromUtf8(reply_->rawHeader("Location"));
            if (!is_redirect(status()) || location.isEmpty()) return {};
            if (redirects == limits_.max_redirects)
                return std::unexpected(HttpFailure{false, "too many redirects"});
            const QUrl target = reply_->url().resolved(QUrl(location));
            if (!target.isValid() || !web_scheme(target)) {
                return std::unexpected(HttpFailure{false, "redirect to an unsupported URL"});
            }
            start(target);
        }
    }

    // One response head: connecting within the connect limit, then the head within the
    // read limit of the moment the request went out.
    std::expected<void, HttpFailure> wait_for_one_head() {
        const auto started = Clock::now();
        const Wait end = wait_until([&] { return head_ready(); },
                                    [&] {
                                        return sent_ ? *sent_ + limits_.read_timeout
                                                     : started + limits_.connect_timeout;
                                    });
        if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
        if (end == Wait::timed_out)
            return std::unexpected(
                HttpFailure{false, sent_ ? "operation timed out" : "connection timed out"});
        if (!status_valid())
            return std::unexpected(HttpFailure{false, reply_->errorString().toStdString()});
        return {};
    }

    int status() const override {
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    std::expected<std::optional<std::string>, HttpFailure> next_piece() override {
        const auto started = Clock::now();
        const Wait end =
            wait_until([&] { return reply_->bytesAvailable() > 0 || reply_->isFinished(); },
                       [&] { return started + limits_.read_timeout; });
        if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
        if (end == Wait::timed_out)
            return std::unexpected(HttpFailure{false, "operation timed out"});
        if (reply_->bytesAvailable() > 0) {
            const QByteArray piece = reply_->read(kMaxPiece);
            return std::optional<std::string>(
                std::string(piece.constData(), static_cast<std::size_t>(piece.size())));
        }
        if (reply_->error() != QNetworkReply::NoError) {
            return std::unexpected(HttpFailure{false, reply_->errorString().toStdString()});
        }
        return std::optional<std::string>();
    }

private:
    bool status_valid() const {
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    bool head_ready() const { return reply_->isFinished() || status_valid(); }

    void start(const QUrl& url) {
        drop_reply();
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "*/*");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        sent_.reset();
        reply_ = manager_.get(request);
        reply_->setReadBufferSize(kReadBuffer);
        QObject::connect(reply_, &QNetworkReply::requestSent, [this] { sent_ = Clock::now(); });
    }

    void drop_reply() {
        if (!reply_) return;
        if (!reply_->isFinished()) reply_->abort();
        delete reply_;
        reply_ = nullptr;
    }

    // Runs this thread's event loop until `ready`, the cancel flag or the deadline.
    template <typename Ready, typename Deadline>
    Wait wait_until(Ready ready, Deadline deadline) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(static_cast<int>(limits_.cancel_poll.count()));
        QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::requestSent, &loop, &QEventLoop::quit);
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
    QNetworkAccessManager manager_;
    QNetworkReply* reply_ = nullptr;
    std::optional<Clock::time_point> sent_;
};

}  // namespace

std::expected<std::unique_ptr<HttpResponse>, HttpFailure> QtHttpClient::get(
    const std::string& url, const HttpGetLimits& limits, const std::atomic<bool>& cancel) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || !web_scheme(parsed)) {
        return std::unexpected(HttpFailure{false, "unsupported URL '" + url + "'"});
    }
    auto response = std::make_unique<QtResponse>(parsed, limits, cancel);
    if (auto head = response->wait_for_head(); !head) return std::unexpected(head.error());
    return response;
}

}  // namespace stem_engine
