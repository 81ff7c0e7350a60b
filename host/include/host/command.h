#pragma once
// The contract between the page and the native side: a command name with a JSON
// object of arguments, answered by one JSON result or one error text.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

namespace tw::host {

struct CommandScope;

using Json = nlohmann::json;
using CommandResult = std::expected<Json, std::string>;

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
    void reject(std::string error) const { send(std::unexpected(std::move(error))); }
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
std::string invalid_args_error(std::string_view command, std::string_view key,
                               std::string_view detail);

// Reads a required argument of type T; the error is the host's standard text.
template <typename T>
std::expected<T, std::string> arg(const CommandCall& call, std::string_view key) {
    const auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) {
        return std::unexpected(
            invalid_args_error(call.name, key, "missing required key " + std::string(key)));
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Whole numbers only, and never narrowed: 1e300 or 2.5 is no resource id.
        const bool fits =
            it->is_number_unsigned()
                ? std::in_range<T>(it->template get<std::uint64_t>())
                : it->is_number_integer() && std::in_range<T>(it->template get<std::int64_t>());
        if (!fits) {
            return std::unexpected(
                invalid_args_error(call.name, key, "expected an integer in range"));
        }
    }
    try {
        return it->get<T>();
    } catch (const std::exception& e) {
        return std::unexpected(invalid_args_error(call.name, key, e.what()));
    }
}

}  // namespace tw::host
