#pragma once
#include <QWebEngineUrlSchemeHandler>

#include "config/app_context.h"

namespace tw::host {

// Serves the application pages from the embedded asset table. HTML pages get the
// content security policy as the first element of their head, since this web view's
// scheme handler cannot set response headers.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    AssetSchemeHandler(const config::AppContext& context, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const config::AppContext& context_;
};

// Puts a CSP meta element at the start of the page's head.
std::string with_policy_meta(std::string html, std::string_view policy);

}  // namespace tw::host
