#pragma once
#include <string>
#include <string_view>

namespace stem_engine {

// The text as a quoted literal for logs and failure texts: in double quotes, with
// quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace stem_engine
