#pragma once
// The host's standard services, each answering "plugin:<name>|<command>".

#include <filesystem>
#include <memory>
#include <string>

#include "host/logging.h"
#include "host/service.h"

namespace tw::host {

// Application information: name, version, identifier, the host framework's version.
std::unique_ptr<HostService> make_app_service();

// The page's log lines into the host's log file.
std::unique_ptr<HostService> make_log_service(std::shared_ptr<FileLogger> logger);

// A service registered in its place whose commands are not offered by this build yet:
// every call to it is refused as an unknown command.
std::unique_ptr<HostService> make_unavailable_service(std::string name);

}  // namespace tw::host
