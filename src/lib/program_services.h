#pragma once
// What the program offers the page besides its own commands: the host services it
// registers, in their order, and every event it sends. docs/host-contract.md describes
// both, and a test holds the two against each other.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/logging.h"
#include "host/permissions.h"
#include "host/service.h"

namespace tw::app {

std::vector<std::unique_ptr<host::HostService>> program_services(
    const host::BaseFolders& folders, std::shared_ptr<host::FileLogger> logger,
    std::vector<std::string> launch_args);

// Every event name the program emits to its pages.
std::vector<std::string_view> program_events();

}  // namespace tw::app
