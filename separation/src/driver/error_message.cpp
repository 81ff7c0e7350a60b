/*
 * Both writers fill the caller's buffer through append_bounded, which leaves the terminator to its
 * caller, so pieces can be chained by passing on the position it returns.
 */
#include "error_message.hpp"

namespace separation {

namespace {

// Appends text at position `used` while the buffer has room for a terminator;
// returns the new position.
std::size_t append_bounded(char* buffer, std::size_t size, std::size_t used, const char* text) {
    if (text == nullptr) {
        return used;
    }
    // Comparing used + 1 with size, not used with size - 1, cannot wrap when size is 0. With size
    // 4, "hello" stops at used = 3, leaving buffer[3] for the terminator.
    while (used + 1 < size && *text != '\0') {
        buffer[used++] = *text++;
    }
    return used;
}

}  // namespace

void copy_error_message(char* buffer, std::size_t size, const char* message) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[append_bounded(buffer, size, 0, message)] = '\0';
}

void copy_error_message(char* buffer, std::size_t size, const std::string& message) {
    copy_error_message(buffer, size, message.c_str());
}

void write_exception_message(const std::exception& error, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    std::size_t used = append_bounded(buffer, size, 0, "exception: ");
    used = append_bounded(buffer, size, used, error.what());
    buffer[used] = '\0';
}

}  // namespace separation
