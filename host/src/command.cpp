/*
 * Gives command failures their shared forms: a kind chosen from a system error code, the kind's
 * text name, and the JSON object with `kind` and `message` that the bridge sends to the page.
 */
#include "host/command.h"

namespace tw::host {

std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::failed:
            return "failed";
        case ErrorKind::cancelled:
            return "cancelled";
        case ErrorKind::busy:
            return "busy";
        case ErrorKind::not_found:
            return "not-found";
        case ErrorKind::out_of_scope:
            return "out-of-scope";
        case ErrorKind::malformed:
            return "malformed";
        case ErrorKind::too_large:
            return "too-large";
        case ErrorKind::io:
            return "io";
        case ErrorKind::unavailable:
            return "unavailable";
        case ErrorKind::internal:
            return "internal";
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so compilers
    // can warn when a new kind lacks a name.
    return "failed";
}

ErrorKind system_error_kind(const std::error_code& code) {
    // Comparing with std::errc goes by meaning, so codes of the system and generic categories both
    // match.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        return ErrorKind::not_found;
    if (code == std::errc::file_too_large) return ErrorKind::too_large;
    return ErrorKind::io;
}

ErrorKind os_error_kind(int code) {
    // The code is read as an errno value: ENOENT becomes not_found, EFBIG too_large, and EACCES
    // falls through to io.
    return system_error_kind(std::error_code(code, std::generic_category()));
}

std::ostream& operator<<(std::ostream& out, const CommandError& error) {
    return out << error_kind_name(error.kind) << ": " << error.message;
}

Json error_payload(const CommandError& error) {
    Json payload = Json::object();
    payload["kind"] = error_kind_name(error.kind);
    payload["message"] = error.message;
    return payload;
}

CommandError invalid_args_error(std::string_view command, std::string_view key,
                                std::string_view detail) {
    return {ErrorKind::malformed, "invalid args `" + std::string(key) + "` for command `" +
                                      std::string(command) + "`: " + std::string(detail)};
}

}  // namespace tw::host
