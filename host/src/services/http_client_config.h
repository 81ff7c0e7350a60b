#pragma once
// The page's description of an HTTP request, checked before anything is sent: the
// method and header names are HTTP tokens, header values hold no control characters,
// the headers that frame the message (Host, Content-Length, Transfer-Encoding) are the
// client's own, and every number lies in its range.

#include <QByteArray>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "host/command.h"

namespace tw::host {

struct ClientConfig {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    QByteArray body;
    int timeout_ms = 30000;
    int max_redirects = 10;
};

// Decodes the "clientConfig" object of `call`; the error is the host's argument text.
std::expected<ClientConfig, CommandError> parse_client_config(const CommandCall& call,
                                                              const Json& config);

// RFC 9110 token: one or more of the visible characters that are not separators.
bool is_http_token(std::string_view text);

}  // namespace tw::host
