#pragma once
// The plugin "tw-share": one command, "share_file", for systems with a share sheet.

#include <memory>

#include "host/service.h"

namespace tw::share {

std::unique_ptr<host::HostService> init_share_plugin();

}  // namespace tw::share
