#pragma once
// A service whose commands are plain functions in a table. A command fails by
// throwing CommandError with its one error text; `need` and `maybe` read arguments
// with the host's standard argument error.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/app.h"
#include "host/service.h"

namespace tw::host {

struct CommandError {
    std::string text;
};

template <typename T>
T need(const CommandCall& call, std::string_view key) {
    auto value = arg<T>(call, key);
    if (!value) throw CommandError{value.error()};
    return std::move(*value);
}

template <typename T>
std::optional<T> maybe(const CommandCall& call, std::string_view key) {
    const auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) return std::nullopt;
    return need<T>(call, key);
}

// An option inside the "options" object of a call; a wrong type is an argument error.
template <typename T>
T option(const CommandCall& call, std::string_view key, T fallback) {
    const auto opts = call.args.find("options");
    if (opts == call.args.end() || opts->is_null()) return fallback;
    if (!opts->is_object())
        throw CommandError{invalid_args_error(call.name, "options", "expected an object")};
    const auto it = opts->find(key);
    if (it == opts->end() || it->is_null()) return fallback;
    try {
        return it->template get<T>();
    } catch (const std::exception& e) {
        throw CommandError{invalid_args_error(call.name, "options." + std::string(key), e.what())};
    }
}

class TableService : public HostService {
public:
    using Command = std::function<Json(App&, const CommandCall&)>;
    using AsyncCommand = std::function<void(App&, const CommandCall&, const Reply&)>;

    explicit TableService(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }

    bool handle(App& app, std::string_view command, const CommandCall& call,
                const Reply& reply) override {
        const auto it = commands_.find(std::string(command));
        if (it != commands_.end()) {
            try {
                reply.resolve(it->second(app, call));
            } catch (const CommandError& e) {
                reply.reject(e.text);
            }
            return true;
        }
        const auto async = async_commands_.find(std::string(command));
        if (async == async_commands_.end()) return false;
        try {
            async->second(app, call, reply);
        } catch (const CommandError& e) {
            reply.reject(e.text);
        }
        return true;
    }

protected:
    void add(std::string command, Command fn) { commands_[std::move(command)] = std::move(fn); }
    void add_async(std::string command, AsyncCommand fn) {
        async_commands_[std::move(command)] = std::move(fn);
    }

private:
    std::string name_;
    std::map<std::string, Command> commands_;
    std::map<std::string, AsyncCommand> async_commands_;
};

}  // namespace tw::host
