// The page's HTTP client. Every request URL, and every redirect target, must lie in
// the command's URL scope; certificates are always verified. A request is prepared
// ("fetch"), sent ("fetch_send", answered with status and headers), its body read in
// pieces ("fetch_read_body") and either may be cancelled.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <map>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

constexpr int kDefaultTimeoutMs = 30000;
constexpr int kDefaultMaxRedirects = 10;
constexpr qint64 kMaxPiece = 4 * 1024 * 1024;

std::string refused(const std::string& url) {
    return "url not allowed on the configured scope: " + url;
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
    std::optional<Reply> headers_waiter;
    std::optional<Reply> body_waiter;
};

class HttpService : public TableService {
public:
    HttpService() : TableService("http") {
        add("fetch", [this](App&, const CommandCall& c) { return Json(prepare(c)); });
        add_async("fetch_send",
                  [this](App&, const CommandCall& c, const Reply& r) { send(find(c), r); });
        add_async("fetch_read_body", [this](App&, const CommandCall& c, const Reply& r) {
            Request& req = find(c);
            req.body_waiter = r;
            pump_body(need<int>(c, "rid"));
        });
        add("fetch_cancel", [this](App&, const CommandCall& c) {
            cancel(need<int>(c, "rid"));
            return Json(nullptr);
        });
        add("fetch_cancel_body", [this](App&, const CommandCall& c) {
            cancel(need<int>(c, "rid"));
            return Json(nullptr);
        });
    }

private:
    int prepare(const CommandCall& c) {
        const Json config = need<Json>(c, "clientConfig");
        if (!config.is_object())
            throw CommandError{invalid_args_error(c.name, "clientConfig", "expected an object")};
        Request req;
        try {
            const std::string url = config.at("url").get<std::string>();
            const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
            if (!c.scope || !url_allowed(*c.scope, url) || !in_scope(*c.scope, parsed)) {
                throw CommandError{refused(url)};
            }
            req.scope = *c.scope;
            req.request = QNetworkRequest(parsed);
            req.method = QByteArray::fromStdString(config.value("method", std::string("GET")));
            for (const Json& h : config.value("headers", Json::array())) {
                req.request.setRawHeader(QByteArray::fromStdString(h.at(0).get<std::string>()),
                                         QByteArray::fromStdString(h.at(1).get<std::string>()));
            }
            if (config.contains("data") && !config["data"].is_null()) {
                auto body = QByteArray::fromBase64Encoding(
                    QByteArray::fromStdString(config["data"].get<std::string>()),
                    QByteArray::AbortOnBase64DecodingErrors);
                if (!body)
                    throw CommandError{
                        invalid_args_error(c.name, "clientConfig.data", "not valid Base64")};
                req.body = *body;
            }
            const int timeout = config.value("connectTimeout", kDefaultTimeoutMs);
            req.request.setTransferTimeout(timeout > 0 ? timeout : kDefaultTimeoutMs);
            req.max_redirects = config.value("maxRedirections", kDefaultMaxRedirects);
        } catch (const nlohmann::json::exception& e) {
            throw CommandError{invalid_args_error(c.name, "clientConfig", e.what())};
        }
        req.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::UserVerifiedRedirectPolicy);
        const int rid = next_++;
        requests_.emplace(rid, std::move(req));
        return rid;
    }

    Request& find(const CommandCall& c) {
        const int rid = need<int>(c, "rid");
        const auto it = requests_.find(rid);
        if (it == requests_.end())
            throw CommandError{"resource id " + std::to_string(rid) + " is invalid"};
        return it->second;
    }

    void send(Request& req, const Reply& reply) {
        if (req.reply) throw CommandError{"request already sent"};
        const int rid = rid_of(req);
        req.headers_waiter = reply;
        req.reply = manager().sendCustomRequest(req.request, req.method, req.body);
        QNetworkReply* net = req.reply;
        QObject::connect(net, &QNetworkReply::redirected, net, [this, rid](const QUrl& target) {
            auto it = requests_.find(rid);
            if (it == requests_.end()) return;
            Request& r = it->second;
            if (++r.redirects > r.max_redirects) return fail(rid, "too many redirects");
            if (!in_scope(r.scope, target))
                return fail(rid, refused(target.toString().toStdString()));
            emit r.reply->redirectAllowed();
        });
        QObject::connect(net, &QNetworkReply::metaDataChanged, net,
                         [this, rid] { answer_headers(rid); });
        QObject::connect(net, &QNetworkReply::readyRead, net, [this, rid] { pump_body(rid); });
        QObject::connect(net, &QNetworkReply::finished, net, [this, rid] {
            auto it = requests_.find(rid);
            if (it == requests_.end()) return;
            if (it->second.reply->error() != QNetworkReply::NoError && it->second.error.empty()) {
                it->second.error = it->second.reply->errorString().toStdString();
            }
            answer_headers(rid);
            pump_body(rid);
        });
    }

    int rid_of(const Request& req) const {
        for (const auto& [rid, r] : requests_) {
            if (&r == &req) return rid;
        }
        return 0;
    }

    void answer_headers(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end() || !it->second.headers_waiter) return;
        Request& r = it->second;
        const QVariant status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool finished = r.reply->isFinished();
        // A redirect's headers come before it is judged: they are not the answer.
        const int code = status.toInt();
        const bool redirecting =
            !finished && code >= 300 && code < 400 && r.reply->hasRawHeader("Location");
        if (!r.error.empty() || (!status.isValid() && finished)) {
            r.headers_waiter->reject(r.error.empty() ? "request failed" : r.error);
            r.headers_waiter.reset();
            return;
        }
        if (!status.isValid() || redirecting) return;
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
            r.body_waiter->reject("request not sent");
        } else if (r.reply->bytesAvailable() > 0) {
            r.body_waiter->resolve(
                {{"data", r.reply->read(kMaxPiece).toBase64().toStdString()}, {"done", false}});
        } else if (r.reply->isFinished()) {
            if (r.error.empty())
                r.body_waiter->resolve({{"data", ""}, {"done", true}});
            else
                r.body_waiter->reject(r.error);
            r.body_waiter.reset();
            r.reply->deleteLater();
            requests_.erase(it);
            return;
        } else {
            return;  // wait for more
        }
        r.body_waiter.reset();
    }

    void fail(int rid, const std::string& error) {
        auto it = requests_.find(rid);
        if (it == requests_.end()) return;
        it->second.error = error;
        if (it->second.reply) it->second.reply->abort();
    }

    void cancel(int rid) {
        auto it = requests_.find(rid);
        if (it == requests_.end()) return;
        Request& r = it->second;
        r.error = "Request cancelled";
        if (r.headers_waiter) r.headers_waiter->reject(r.error);
        if (r.body_waiter) r.body_waiter->reject(r.error);
        if (r.reply) {
            r.reply->disconnect();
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
