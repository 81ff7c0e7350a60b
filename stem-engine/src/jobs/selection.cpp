/*
 * Checks a requested time range before any audio is touched; no bounds at all is valid and gives
 * an empty optional.
 */
#include "stem_engine/selection.hpp"

#include <cmath>

namespace stem_engine {

std::expected<std::optional<Selection>, std::string> check_selection(std::optional<double> start,
                                                                     std::optional<double> end) {
    if (!start && !end) return std::optional<Selection>{};
    if (!start || !end) return std::unexpected("A selection needs both a start and an end");
    // A NaN end slips through the comparison, so its finite check is needed. From 2.0 to 3.0
    // passes; 2.0 to 2.9 is too short.
    if (!std::isfinite(*start) || *start >= *end || *start < 0.0 || !std::isfinite(*end))
        return std::unexpected("The selection range is not valid");
    if (*end - *start < 1.0)
        return std::unexpected("Select at least one second of audio to separate");
    return std::optional<Selection>(Selection{*start, *end});
}

}  // namespace stem_engine
