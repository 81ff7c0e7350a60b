// Decoding and checking of the page's HTTP request descriptions.

#include "http_client_config.h"

#include <algorithm>
#include <cmath>

#include "ascii_text/ascii_text.hpp"

namespace tw::host {
namespace {

// Turns untrusted JSON into a ClientConfig, or into an argument error at the first thing that
// fails. Shape and types are settled first, inside one try block; the decoded strings are then
// checked for content, and the two numbers are read last through bounded. The helpers keep no
// state, so the result depends only on the call name and the JSON passed in.
constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
constexpr double kMaxTimeoutMs = 24.0 * 60 * 60 * 1000;
constexpr double kMaxRedirects = 100;

// Header value: visible characters, spaces and tabs; CR, LF, NUL and every other
// control character would end the line early or be read differently by the peer.
bool is_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte of 0x80 or more would be negative and fall below 0x20, so
        // UTF-8 text would be refused without this cast.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

using ascii_text::lower;

// A whole number of `key` within [0, max], or `fallback` when absent or null.
std::expected<int, CommandError> bounded(const CommandCall& call, const Json& config,
                                         std::string_view key, int fallback, double max) {
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) return fallback;
    if (!it->is_number())
        return std::unexpected(
            invalid_args_error(call.name, "clientConfig", std::string(key) + " is not a number"));
    const double value = it->get<double>();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= 0 && value <= max)) {
        return std::unexpected(invalid_args_error(
            call.name, "clientConfig",
            std::string(key) + " must be 0 to " + std::to_string(static_cast<long long>(max))));
    }
    // The fraction is dropped: 2.9 becomes 2. The cast cannot overflow, since the larger of the
    // two limits in use, 86400000, fits a 32-bit int.
    return static_cast<int>(value);
}

}  // namespace

bool is_http_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
               kTokenPunctuation.find(c) != std::string_view::npos;
    });
}

std::expected<ClientConfig, CommandError> parse_client_config(const CommandCall& call,
                                                              const Json& config) {
    auto refuse = [&](std::string detail) {
        return std::unexpected(invalid_args_error(call.name, "clientConfig", detail));
    };
    if (!config.is_object()) return refuse("expected an object");
    ClientConfig out;
    try {
        // A missing url, or a value of the wrong type, throws and reaches the caller as a refusal
        // through the catch below.
        out.url = config.at("url").get<std::string>();
        out.method = config.value("method", std::string("GET"));
        for (const Json& h : config.value("headers", Json::array())) {
            out.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
        }
        if (const auto data = config.find("data"); data != config.end() && !data->is_null()) {
            // With the abort flag a stray character fails the decoding; by default Qt skips such
            // characters and would yield a different body.
            auto body =
                QByteArray::fromBase64Encoding(QByteArray::fromStdString(data->get<std::string>()),
                                               QByteArray::AbortOnBase64DecodingErrors);
            if (!body)
                return std::unexpected(
                    invalid_args_error(call.name, "clientConfig.data", "not valid Base64"));
            out.body = std::move(*body);
        }
    } catch (const nlohmann::json::exception& e) {
        return refuse(e.what());
    }
    if (!is_http_token(out.method)) return refuse("method is not an HTTP token");
    for (const auto& [name, value] : out.headers) {
        if (!is_http_token(name)) return refuse("header name is not an HTTP token");
        if (!is_header_value(value)) return refuse("header value holds a control character");
        // Header names are case-insensitive, so "HOST" and "Host" must both match the lower-case
        // names below.
        const std::string key = lower(name);
        if (key == "host" || key == "content-length" || key == "transfer-encoding")
            return refuse("header " + name + " is set by the client itself");
    }
    auto timeout = bounded(call, config, "connectTimeout", 30000, kMaxTimeoutMs);
    if (!timeout) return std::unexpected(timeout.error());
    // Zero passes the range check but selects the default: 0, and also 0.4 after truncation, give
    // 30000 ms.
    out.timeout_ms = *timeout > 0 ? *timeout : 30000;
    auto redirects = bounded(call, config, "maxRedirections", 10, kMaxRedirects);
    if (!redirects) return std::unexpected(redirects.error());
    out.max_redirects = *redirects;
    return out;
}

}  // namespace tw::host
