#pragma once
#include <expected>
#include <string>

#include "config/app_context.h"

namespace tw::app {

enum class ContextFailure { ThreadNotStarted, Panicked };

struct ContextError {
    ContextFailure kind;
    std::string detail;  // the system's error, or the panic message
};

// Builds the configuration on a dedicated thread with an 8 MiB stack and waits for it.
std::expected<config::AppContext, ContextError> create_context_on_thread(
    const config::AssetTable& assets);

}  // namespace tw::app
