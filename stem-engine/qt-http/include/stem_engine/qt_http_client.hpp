#pragma once
// The pack download's streaming GET over a Qt socket (TLS through QSslSocket). The request
// names the host and "Accept: */*" and nothing else. Each call runs its own event loop on
// the calling (blocking) thread, so a QCoreApplication must exist in the process.
// Certificate checks stay on; redirects are followed by this client itself, at most the
// limit, and only to http and https addresses.

#include "stem_engine/http_client.hpp"

namespace stem_engine {

class QtHttpClient final : public HttpClient {
public:
    std::expected<std::unique_ptr<HttpResponse>, HttpFailure> get(
        const std::string& url, const HttpGetLimits& limits,
        const std::atomic<bool>& cancel) override;
};

}  // namespace stem_engine
