#pragma once
#include <QWebEngineUrlSchemeHandler>
#include <memory>

#include "config/app_context.h"
#include "host/byte_answers.h"

namespace tw::host {

// Serves the application pages from the embedded asset table. HTML pages get the
// content security policy as the first element of their head, since this web view's
// scheme handler cannot set response headers. Under ByteAnswers::kPathPrefix it serves
// the byte answers of commands, each once, to the program's own pages only.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    AssetSchemeHandler(const config::AppContext& context, std::shared_ptr<ByteAnswers> answers,
                       QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void serve_bytes(QWebEngineUrlRequestJob* job, std::string_view token);

    const config::AppContext& context_;
    std::shared_ptr<ByteAnswers> answers_;
};

// Puts a CSP meta element at the start of the page's head.
std::string with_policy_meta(std::string html, std::string_view policy);

}  // namespace tw::host
