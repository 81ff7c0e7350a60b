// Writing a message into the caller's error buffer.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "separation.h"

namespace separation {

// Copies message (cut to size - 1 bytes) and a terminator into buffer. A null
// buffer or a size of 0 receives nothing; a null message leaves an empty string.
// Bytes after the terminator are never touched.
void copy_error_message(char* buffer, std::size_t size, const char* message);
void copy_error_message(char* buffer, std::size_t size, const std::string& message);

// Writes "exception: " followed by the exception's description, cut to size.
void write_exception_message(const std::exception& error, char* buffer, std::size_t size);

// Runs body and turns anything it throws into a status and a message: a
// standard exception is 3 with "exception: " and its description, anything
// else 6 with "unknown error". Nothing leaves the C boundary.
template <class Body>
SeparationStatus status_of(Body&& body, char* buffer, std::size_t size) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        write_exception_message(error, buffer, size);
        return SEPARATION_INPUT_OR_EXCEPTION;
    } catch (...) {
        copy_error_message(buffer, size, "unknown error");
        return SEPARATION_UNKNOWN_ERROR;
    }
}

}  // namespace separation
