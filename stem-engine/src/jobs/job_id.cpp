/*
 * Checks job ids byte by byte against fixed ASCII ranges, independent of locale, so path
 * separators, dots and bytes of non-ASCII letters are refused.
 */
#include "jobs/job_id.hpp"

namespace stem_engine {

std::expected<void, std::string> validate_job_id(std::string_view id) {
    auto invalid = [&] { return std::unexpected("Invalid job id '" + std::string(id) + "'"); };
    if (id.empty() || id.size() > 64) return invalid();
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return invalid();
    }
    return {};
}

}  // namespace stem_engine
