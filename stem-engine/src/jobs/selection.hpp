#pragma once
// The selection of a separation request: both bounds or none, a valid range, at least
// one second.

#include <expected>
#include <optional>
#include <string>

#include "decode/source_decoder.hpp"

namespace stem_engine {

std::expected<std::optional<Selection>, std::string> check_selection(
    std::optional<double> start_seconds, std::optional<double> end_seconds);

}  // namespace stem_engine
