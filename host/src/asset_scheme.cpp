/*
 * Answers the web view's requests for the program's own scheme. requestStarted looks at the path
 * first: under the byte-answer prefix it goes to serve_bytes, which trades a token for the waiting
 * bytes, and anything else is looked up in the asset table. HTML gets its security policy written
 * into the markup on the way out. Each request ends in one reply or one fail on its job.
 */
#include "asset_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace tw::host {

namespace {
// The value stands in double quotes, so a raw quote would end it early. Apostrophes stay as they
// are, which suits policy words such as 'self'.
std::string html_attribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}
}  // namespace

std::string with_policy_meta(std::string html, std::string_view policy) {
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + html_attribute(policy) + "\">";
    // Searches for "<head" without its end, so a tag with attributes is found too, and inserts
    // after the closing '>'. A policy in a meta element does not cover what precedes it, hence the
    // first place in the head. Without a head the element goes before the whole text.
    auto head = html.find("<head");
    if (head != std::string::npos) head = html.find('>', head);
    if (head == std::string::npos) return meta + html;
    html.insert(head + 1, meta);
    return html;
}

// `context` is kept by reference, so it must outlive the handler.
AssetSchemeHandler::AssetSchemeHandler(const config::AppContext& context,
                                       std::shared_ptr<ByteAnswers> answers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), context_(context), answers_(std::move(answers)) {}

void AssetSchemeHandler::serve_bytes(QWebEngineUrlRequestJob* job, std::string_view token) {
    // Only a page of the program's own origin fetches, and only with GET: a ticket reaches
    // no other page, and a form or a link elsewhere cannot spend it.
    const bool own_page = job->initiator().toString().toStdString() == config::kAppOrigin;
    // take comes last in the condition because it uses up the token: a refused request leaves the
    // answer waiting for the page that may fetch it.
    auto bytes = own_page && job->requestMethod() == "GET" && answers_ ? answers_->take(token)
                                                                       : std::nullopt;
    if (!bytes) {
        job->fail(own_page ? QWebEngineUrlRequestJob::UrlNotFound
                           : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // reply returns before the data is read, so the buffer must live on; as a child of the job it
    // is deleted together with it.
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(*bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply("application/octet-stream", buffer);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const std::string path = job->requestUrl().path().toStdString();
    if (path.starts_with(ByteAnswers::kPathPrefix))
        return serve_bytes(job, std::string_view(path).substr(ByteAnswers::kPathPrefix.size()));
    auto response = config::resolve_asset(*context_.assets, path);
    if (!response) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (response->mime == "text/html") {
        // The hashes belong to this one page, so the policy is built for each HTML reply.
        const auto hashes = context_.assets->csp_hashes(response->path);
        response->body = with_policy_meta(std::move(response->body),
                                          config::content_security_policy(context_.config, hashes));
    }
    auto* buffer = new QBuffer(job);
    // A deep copy, since `response` is gone when this function returns and the job may still be
    // reading.
    buffer->setData(
        QByteArray(response->body.data(), static_cast<qsizetype>(response->body.size())));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(response->mime), buffer);
}

}  // namespace tw::host
