// The page's HTTP client. Every request URL, and every redirect target, must lie in
// the command's URL scope; certificates are always verified. A request is prepared
// ("fetch"), sent ("fetch_send", answered with status and headers), its body read in
// pieces ("fetch_read_body") and either may be cancelled.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <map>
#include <optional>

#include "host/services.h"
#include "http_client_config.h"
#include "table_service.h"

namespace tw::host {
namespace {

constexpr int kDefaultMaxRedirects = 10;
constexpr qint64 kMaxPiece = 4 * 1024 * 1024;

CommandError refused(const std::string& url) {
    return {ErrorKind::out_of_scope, "url not allowed on the configured scope: " + url};
}

bool in_scope(const CommandScope& scope, const QUrl& url) {
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           url_allowed(scope, url.toString(QUrl::FullyEncoded).toStdString());
}

struct Request {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    CommandScope scope;
    int max_redirects = kDefaultMaxRedirects;
    int redirects = 0;
    QPointer<QNetworkReply> reply;
    std::string error;  // why the request ended early
    ErrorKind error_kind = ErrorKind::failed;
    CommandError failure() const { return {error_kind, error}; }
    std::optional<Reply> headers_waiter;
    std::optional<Reply> body_waiter;
};

class HttpService : public TableService {
public:
    HttpService() : TableService("http") {
        add("fetch", [this](App&, const CommandCall& c) { return prepare(c); });
        add_async("fetch_send", [this](App&, const CommandCall& c, const Reply& r) {
            auto rid = find(c);
            if (!rid) return r.reject(rid.error());
            send(*rid, r);
        });
        add_async("fetch_read_body", [this](App&, const CommandCall& c, const Reply& r) {
            auto rid = find(c);
            if (!rid) return r.reject(rid.error());
            requests_.at(*rid).body_waiter = r;
            pump_body(*rid);
        });
        for (const char* name : {"fetch_cancel", "fetch_cancel_body"}) {
            add(name, [this](App&, const CommandCall& c) -> CommandResult {
                const auto rid = arg<int>(c, "rid");
                if (!rid) return std::unexpected(rid.error());
                // An id this service never gave out is a mistake; one that has
                // finished already is simply done.
                if (*rid < 1 || *rid >= next_) return std::unexpected(invalid_rid_error(*rid));
                cancel(*rid);
                return Json(nullptr);
            });
        }
    }

private:
    CommandResult prepare(const CommandCall& c) {
        const auto config = arg<Json>(c, "clientConfig");
        if (!config) return std::unexpected(config.error());
        auto parsed = parse_client_config(c, *config);
        if (!parsed) return std::unexpected(parsed.error());
        Request req;
        const std::string& url = parsed->url;
        const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
        if (!c.scope || !url_allowed(*c.scope, url) || !in_scope(*c.scope, target)) {
            return std::unexpected(refused(url));
        }
        req.scope = *c.scope;
        req.request = QNetworkRequest(target);
        req.method = QByteArray::fromStdString(parsed->method);
        for (const auto& [name, value] : parsed->headers) {
            req.request.setRawHeader(QByteArray::fromStdString(name),
                                     QByteArray::fromStdString(value));
        }
        req.body = std::move(parsed->body);
        req.request.setTransferTimeout(parsed->timeout_ms);
        req.max_redirects = parsed->max_redirects;
        req.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
        const int rid = next_++;
        requests_.emplace(rid, std::move(req));
        return Json(rid);
    }

    // The id of a request this service holds.
    std::expected<int, CommandError> find(const CommandCall& c) const {
        const auto rid = arg<int>(c, "rid");
        if (!rid) return std::unexpected(rid.error());
        if (!requests_.contains(*rid)) return std::unexpected(invalid_rid_error(*rid));
        return *rid;
    }

    void send(int rid, const Reply& reply) {
        Request& req = requests_.at(rid);
        if (req.reply) return reply.reject(ErrorKind::busy, "request already sent");
        req.headers_waiter = reply;
        start(rid);
    }

    // Sends the request's current hop. Redirects are followed here, hop by hop, so each
    // target is judged against the scope and counted before anything is sent to it.
    void start(int rid) {
        Request& req = requests_.at(rid);
        req.reply = manager().sendCustomRequest(req.request, req.method, req.body);
        QNetworkReply* net = req.reply;
        QObject::connect(net, &QNetworkReply::metaDataChanged, net,
                         [this, rid] { answer_headers(rid); });
        QObject::connect(net, &QNetworkReply::readyRead, net, [this, rid] { pump_body(rid); });
        QObject::connect(net, &QNetworkReply::finished, net, [this, rid] { finished(rid); });
    }

    // Drops this service's own connections to `reply`. Qt's reply keeps its own (to the
    // thread that does the transfer, through which an abort reaches the socket), so a
    // blanket `disconnect()` would leave an aborted request's connection open.
    static void unhook(QNetworkReply* reply) {
        QObject::disconnect(reply, nullptr, reply, nullptr);
    }

    // A redirect this service follows: its status and where it leads.
    static bool is_redirect(const QNetworkReply& reply) {
        const int code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool redirect_code =
            code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        return redirect_code && reply.hasRawHeader("Location");
    }

    void finished(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end()) return;
        Request& r = it->second;
        if (r.reply->error() == QNetworkReply::NoError && r.error.empty() &&
            is_redirect(*r.reply)) {
            return follow(rid);
        }
        if (r.reply->error() != QNetworkReply::NoError && r.error.empty()) {
            r.error = r.reply->errorString().toStdString();
        }
        answer_headers(rid);
        pump_body(rid);
    }

    void follow(int rid) {
        Request& r = requests_.at(rid);
        const QUrl target =
            r.reply->url().resolved(QUrl::fromEncoded(r.reply->rawHeader("Location")));
        const int code = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        unhook(r.reply);
        r.reply->deleteLater();
        r.reply = nullptr;
        std::optional<CommandError> refusal;
        if (++r.redirects > r.max_redirects)
            refusal = CommandError(ErrorKind::failed, "too many redirects");
        else if (!in_scope(r.scope, target))
            refusal = refused(target.toString().toStdString());
        if (refusal) {
            r.error = refusal->message;
            r.error_kind = refusal->kind;
            if (r.headers_waiter) r.headers_waiter->reject(*refusal);
            r.headers_waiter.reset();
            if (r.body_waiter) r.body_waiter->reject(*refusal);
            requests_.erase(rid);
            return;
        }
        // As browsers do: a 303, and a 301 or 302 after a POST, continue as a GET.
        if (code == 303 || ((code == 301 || code == 302) && r.method == "POST")) {
            r.method = "GET";
            r.body.clear();
        }
        if (!same_origin(r.request.url(), target)) drop_credentials(r.request);
        r.request.setUrl(target);
        start(rid);
    }

    static bool same_origin(const QUrl& a, const QUrl& b) {
        return a.scheme() == b.scheme() && a.host() == b.host() &&
               a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
    }

    // A bearer token is meant for the origin it was sent to; another origin never sees it.
    static void drop_credentials(QNetworkRequest& request) {
        QNetworkRequest kept(request.url());
        for (const QByteArray& name : request.rawHeaderList()) {
            if (name.compare("authorization", Qt::CaseInsensitive) != 0)
                kept.setRawHeader(name, request.rawHeader(name));
        }
        kept.setTransferTimeout(request.transferTimeout());
        kept.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
        request = kept;
    }

    void answer_headers(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end() || !it->second.headers_waiter) return;
        Request& r = it->second;
        const QVariant status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool done = r.reply->isFinished();
        const int code = status.isValid() ? status.toInt() : 0;
        // Only a final answer is the answer: not an interim 1xx, and not a redirect,
        // which is followed when its hop has finished.
        const bool final_answer = code >= 200;
        const bool redirecting = is_redirect(*r.reply);
        if (!r.error.empty() || (done && !final_answer)) {
            r.headers_waiter->reject(
                r.error.empty() ? CommandError(ErrorKind::failed, "request failed") : r.failure());
            r.headers_waiter.reset();
            return;
        }
        if (!final_answer || redirecting) return;
        Json headers = Json::array();
        for (const auto& [name, value] : r.reply->rawHeaderPairs()) {
            headers.push_back(Json::array({name.toStdString(), value.toStdString()}));
        }
        r.headers_waiter->resolve(
            {{"status", status.toInt()},
             {"statusText", r.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                .toString()
                                .toStdString()},
             {"url", r.reply->url().toString().toStdString()},
             {"headers", headers},
             {"rid", rid}});
        r.headers_waiter.reset();
    }

    // Answers a waiting body read with what has arrived, or the end.
    void pump_body(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end() || !it->second.body_waiter) return;
        Request& r = it->second;
        if (!r.reply) {
            r.body_waiter->reject(ErrorKind::failed, "request not sent");
        } else if (r.reply->bytesAvailable() > 0) {
            r.body_waiter->resolve(
                {{"data", r.reply->read(kMaxPiece).toBase64().toStdString()}, {"done", false}});
        } else if (r.reply->isFinished()) {
            if (r.error.empty())
                r.body_waiter->resolve({{"data", ""}, {"done", true}});
            else
                r.body_waiter->reject(r.failure());
            r.body_waiter.reset();
            r.reply->deleteLater();
            requests_.erase(it);
            return;
        } else {
            return;  // wait for more
        }
        r.body_waiter.reset();
    }

    void cancel(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end()) return;
        Request& r = it->second;
        r.error = "Request cancelled";
        r.error_kind = ErrorKind::cancelled;
        if (r.headers_waiter) r.headers_waiter->reject(r.failure());
        if (r.body_waiter) r.body_waiter->reject(r.failure());
        if (r.reply) {
            unhook(r.reply);
            r.reply->abort();
            r.reply->deleteLater();
        }
        requests_.erase(it);
    }

    // Made on first use: the Qt application must exist by then.
    QNetworkAccessManager& manager() {
        if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
        return *manager_;
    }

    std::unique_ptr<QNetworkAccessManager> manager_;
    std::map<int, Request> requests_;
    int next_ = 1;
};

}  // namespace

std::unique_ptr<HostService> make_http_service() {
    return std::make_unique<HttpService>();
}

}  // namespace tw::host
