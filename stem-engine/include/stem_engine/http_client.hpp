#pragma once
// The one streaming GET a pack download needs. The stem service knows only this
// interface; the program's implementation lives in stem-engine/qt-http (Qt's network
// stack, certificate checks always on). A call blocks its thread and looks at the cancel
// flag every poll interval while it waits on the network.

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace stem_engine {

struct HttpGetLimits {
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::milliseconds read_timeout{60'000};  // each wait: the head, every piece of the body
    int max_redirects = 10;                          // http and https only
    std::chrono::milliseconds cancel_poll{50};
};

// Why a wait ended without what it waited for.
struct HttpFailure {
    bool cancelled = false;
    std::string message;   // the client's error text when not cancelled
    bool lasting = false;  // the server's answer itself: asking again gets the same
};

class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    virtual int status() const = 0;
    // The next piece of the body, or none at its end.
    virtual std::expected<std::optional<std::string>, HttpFailure> next_piece() = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A plain GET with no headers of its own beyond "Accept: */*"; answers once the
    // response head has arrived (redirects followed).
    virtual std::expected<std::unique_ptr<HttpResponse>, HttpFailure> get(
        const std::string& url, const HttpGetLimits& limits, const std::atomic<bool>& cancel) = 0;
};

// "404 Not Found"; "<unknown status code>" in place of the phrase for codes without one.
std::string status_with_reason(int status);

}  // namespace stem_engine
