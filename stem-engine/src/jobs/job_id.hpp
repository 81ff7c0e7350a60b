#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace stem_engine {

// 1 to 64 bytes of ASCII letters, digits, "-" and "_"; otherwise "Invalid job id '{id}'".
std::expected<void, std::string> validate_job_id(std::string_view id);

}  // namespace stem_engine
