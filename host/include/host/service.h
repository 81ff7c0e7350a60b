#pragma once
// A host service: answers the page's "plugin:<name>|<command>" calls and may act on
// the program's ready and exit events.

#include <string>
#include <string_view>
#include <vector>

#include "host/command.h"

namespace tw::host {

class App;

class HostService {
public:
    virtual ~HostService() = default;
    virtual std::string_view name() const = 0;
    // Answers `command` (the part after "|"); false when the service has no such command.
    virtual bool handle(App& app, std::string_view command, const CommandCall& call,
                        const Reply& reply) = 0;
    // Every command `handle` answers, so the list can be held against the written contract.
    virtual std::vector<std::string> commands() const = 0;
    virtual void on_ready(App&) {}
    // A page of a window has loaded and its bridge is connected.
    virtual void on_page_ready(App&) {}
    // A page ended (its process ended, or a new page replaced it): what it held of the
    // service's (open files, requests, ids) goes with it; the next page starts with nothing.
    virtual void on_page_ended(App&) {}
    virtual void on_exit(App&) {}
};

}  // namespace tw::host
