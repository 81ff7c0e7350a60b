#pragma once
// The selection of a separation request: both bounds or none, a valid range, at least
// one second.

#include <expected>
#include <optional>
#include <string>

namespace stem_engine {

// A part of the source in seconds, end excluded.
struct Selection {
    double start_seconds = 0.0;
    double end_seconds = 0.0;
};

std::expected<std::optional<Selection>, std::string> check_selection(
    std::optional<double> start_seconds, std::optional<double> end_seconds);

}  // namespace stem_engine
