#include "qt_http_client.hpp"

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

bool is_followed_redirect(QNetworkReply& reply, int status) {
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
                        status == 308;
  return redirect && reply.attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

// One GET in flight: the manager and reply live on the thread that made the request.
class QtResponse final : public HttpResponse {
 public:
  QtResponse(const QUrl& url, const HttpGetLimits& limits, const std::atomic<bool>& cancel)
      : limits_(limits), cancel_(cancel) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.max_redirects);
    reply_ = manager_.get(request);
    reply_->setReadBufferSize(kReadBuffer);
    QObject::connect(reply_, &QNetworkReply::requestSent, [this] { sent_ = Clock::now(); });
  }

  ~QtResponse() override {
    if (!reply_->isFinished()) reply_->abort();
    delete reply_;
  }

  // Waits for the response head: connecting within the connect limit, then the head
  // within the read limit of the moment the request went out.
  std::expected<void, HttpFailure> wait_for_head() {
    const auto started = Clock::now();
    const Wait end = wait_until(
        [&] { return head_ready(); },
        [&] {
          return sent_ ? *sent_ + limits_.read_timeout : started + limits_.connect_timeout;
        });
    if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
    if (end == Wait::timed_out) return std::unexpected(HttpFailure{false, sent_ ? "operation timed out" : "connection timed out"});
    if (!status_valid()) return std::unexpected(HttpFailure{false, reply_->errorString().toStdString()});
    return {};
  }

  int status() const override { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

  std::expected<std::optional<std::string>, HttpFailure> next_piece() override {
    const auto started = Clock::now();
    const Wait end = wait_until([&] { return reply_->bytesAvailable() > 0 || reply_->isFinished(); },
                                [&] { return started + limits_.read_timeout; });
    if (end == Wait::cancelled) return std::unexpected(HttpFailure{true, {}});
    if (end == Wait::timed_out) return std::unexpected(HttpFailure{false, "operation timed out"});
    if (reply_->bytesAvailable() > 0) {
      const QByteArray piece = reply_->read(kMaxPiece);
      return std::optional<std::string>(std::string(piece.constData(), static_cast<std::size_t>(piece.size())));
    }
    if (reply_->error() != QNetworkReply::NoError) {
      return std::unexpected(HttpFailure{false, reply_->errorString().toStdString()});
    }
    return std::optional<std::string>();
  }

 private:
  bool status_valid() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

  bool head_ready() {
    if (reply_->isFinished()) return true;
    return status_valid() && !is_followed_redirect(*reply_, status());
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

std::expected<std::unique_ptr<HttpResponse>, HttpFailure> QtHttpClient::get(const std::string& url,
                                                                            const HttpGetLimits& limits,
                                                                            const std::atomic<bool>& cancel) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https")) {
    return std::unexpected(HttpFailure{false, "unsupported URL '" + url + "'"});
  }
  auto response = std::make_unique<QtResponse>(parsed, limits, cancel);
  if (auto head = response->wait_for_head(); !head) return std::unexpected(head.error());
  return response;
}

}  // namespace stem_engine
