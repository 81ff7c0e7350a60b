// Writing a message into the caller's error buffer.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace separation {

// Copies message (cut to size - 1 bytes) and a terminator into buffer. A null
// buffer or a size of 0 receives nothing; a null message leaves an empty string.
// Bytes after the terminator are never touched.
void copy_error_message(char* buffer, std::size_t size, const char* message);
void copy_error_message(char* buffer, std::size_t size, const std::string& message);

// Writes "exception: " followed by the exception's description, cut to size.
void write_exception_message(const std::exception& error, char* buffer, std::size_t size);

}  // namespace separation
