#pragma once
// The contract between the page and the native side: a command name with a JSON
// object of arguments, answered by one JSON result or one error (a kind and a text).

#include <atomic>
#include <cmath>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace tw::host {

struct CommandScope;

// Ordered, so that records reach the page with their keys in the order they were built.
using Json = nlohmann::ordered_json;

// What kind of failure a refused command met; the page decides by kind and shows the
// text. A closed set: the page knows every name `error_kind_name` gives.
enum class ErrorKind {
    failed,        // the work could not be done; the text says why
    cancelled,     // stopped on request
    busy,          // refused while other work holds what the command needs
    not_found,     // no such command, file, window, port or record
    out_of_scope,  // outside what the calling page may reach
    malformed,     // arguments missing, of the wrong type or out of range
    too_large,     // above a size limit
    io,            // the file system refused a read or write
    unavailable,   // a service of the computer is missing or not running
    internal,      // a programming error escaped the command
};

// The kind's name on the page: "failed", "not-found", "out-of-scope", ...
std::string_view error_kind_name(ErrorKind kind);

// One refusal: the kind beside the exact text the user reads. Every site names its kind;
// a text alone is no error, so the compiler finds a site that forgot to say what failed.
struct CommandError {
    ErrorKind kind = ErrorKind::failed;
    std::string message;

    CommandError(ErrorKind k, std::string text) : kind(k), message(std::move(text)) {}
};

std::ostream& operator<<(std::ostream& out, const CommandError& error);

// The kind of a failed file-system call: a missing file or folder is `not_found`, a file
// above a limit `too_large`, anything else `io`.
ErrorKind system_error_kind(const std::error_code& code);
// The same for an error number (`errno`).
ErrorKind os_error_kind(int code);

// The error a refused command sends the page: {"kind": ..., "message": ...}.
Json error_payload(const CommandError& error);

using CommandResult = std::expected<Json, CommandError>;

struct CommandCall {
    std::string name;
    Json args = Json::object();
    std::string origin;        // origin of the calling page
    std::string window_label;  // label of the calling window
    // For service commands: the scope the permission check granted the call.
    std::shared_ptr<const CommandScope> scope;
};

// Answers a call exactly once; may be called from any thread.
class Reply {
public:
    using Sink = std::function<void(CommandResult)>;
    explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(Json value) const { send(CommandResult(std::move(value))); }
    void reject(CommandError error) const { send(std::unexpected(std::move(error))); }
    void reject(ErrorKind kind, std::string error) const {
        send(std::unexpected(CommandError(kind, std::move(error))));
    }
    void send(CommandResult result) const;

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic_flag answered = ATOMIC_FLAG_INIT;
    };
    std::shared_ptr<State> state_;
};

inline void Reply::send(CommandResult result) const {
    if (state_->answered.test_and_set()) return;
    state_->sink(std::move(result));
}

// The host's standard error for an argument that is missing or of the wrong type.
CommandError invalid_args_error(std::string_view command, std::string_view key,
                                std::string_view detail);

// Decodes one argument value as T; the error is the host's standard text.
template <typename T>
std::expected<T, CommandError> decode_arg(std::string_view command, std::string_view key,
                                          const Json& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        const bool fits =
            value.is_number_unsigned()
                ? std::in_range<T>(value.template get<std::uint64_t>())
                : value.is_number_integer() && std::in_range<T>(value.template get<std::int64_t>());
        if (!fits) {
            return std::unexpected(
                invalid_args_error(command, key, "expected an integer in range"));
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (value.is_number_float() && !std::isfinite(value.template get<double>()))
            return std::unexpected(invalid_args_error(command, key, "expected a finite number"));
    }
    try {
        return value.template get<T>();
    } catch (const std::exception& e) {
        return std::unexpected(invalid_args_error(command, key, e.what()));
    }
}

// The one argument reader of every command: a required argument of type T, or the
// host's standard argument error. Numbers are never narrowed: 1e300 or 2.5 is no
// resource id, and a non-finite number is refused.
template <typename T>
std::expected<T, CommandError> arg(const CommandCall& call, std::string_view key) {
    const auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) {
        return std::unexpected(
            invalid_args_error(call.name, key, "missing required key " + std::string(key)));
    }
    return decode_arg<T>(call.name, key, *it);
}

// An optional argument: absent or null is none; anything else must decode as T.
template <typename T>
std::expected<std::optional<T>, CommandError> optional_arg(const CommandCall& call,
                                                           std::string_view key) {
    const auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) return std::optional<T>();
    auto value = decode_arg<T>(call.name, key, *it);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
}

// An entry of the call's "options" object, or `fallback` when it is absent or null.
template <typename T>
std::expected<T, CommandError> option_arg(const CommandCall& call, std::string_view key,
                                          T fallback) {
    const auto opts = call.args.find("options");
    if (opts == call.args.end() || opts->is_null()) return fallback;
    if (!opts->is_object())
        return std::unexpected(invalid_args_error(call.name, "options", "expected an object"));
    const auto it = opts->find(key);
    if (it == opts->end() || it->is_null()) return fallback;
    return decode_arg<T>(call.name, "options." + std::string(key), *it);
}

}  // namespace tw::host
