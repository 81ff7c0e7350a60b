#pragma once
// A service whose commands are plain functions in a table. A command answers one
// JSON value or one error text; arguments are read with `arg`, `optional_arg` and
// `option_arg` (host/command.h), which give the host's standard argument error.

#include <functional>
#include <map>
#include <string>

#include "host/app.h"
#include "host/service.h"

namespace tw::host {

// "resource id <rid> is invalid": the answer for an id the service does not hold.
inline CommandError invalid_rid_error(std::int64_t rid) {
    return {ErrorKind::not_found, "resource id " + std::to_string(rid) + " is invalid"};
}

class TableService : public HostService {
public:
    using Command = std::function<CommandResult(App&, const CommandCall&)>;
    using AsyncCommand = std::function<void(App&, const CommandCall&, const Reply&)>;

    explicit TableService(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }

    bool handle(App& app, std::string_view command, const CommandCall& call,
                const Reply& reply) override {
        if (const auto it = commands_.find(std::string(command)); it != commands_.end()) {
            reply.send(it->second(app, call));
            return true;
        }
        const auto async = async_commands_.find(std::string(command));
        if (async == async_commands_.end()) return false;
        async->second(app, call, reply);
        return true;
    }

    std::vector<std::string> commands() const override {
        std::vector<std::string> names;
        for (const auto& [name, fn] : commands_) names.push_back(name);
        for (const auto& [name, fn] : async_commands_) names.push_back(name);
        return names;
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
