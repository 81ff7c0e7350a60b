#pragma once
// The seam to the stem separation service: its commands and the engine the set-up
// step asks for. Until the service is wired in, every stems command answers that the
// service is not available, and no engine can be created.

#include <expected>
#include <string>
#include <string_view>

#include "host/app.h"

namespace tw::app {

inline constexpr std::string_view kStemsUnavailable = "Stem separation is not available in this build";

struct StemEngine;

bool is_stems_command(std::string_view name);
void dispatch_stems_command(host::App& app, const host::CommandCall& call, const host::Reply& reply);

// The managed engine, created on first use, or the reason it cannot be.
std::expected<StemEngine*, std::string> ensure_stem_engine(host::App& app);

}  // namespace tw::app
