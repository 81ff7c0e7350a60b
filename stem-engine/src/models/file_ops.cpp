/*
 * Gives the model code file operations that report failure as text or not at all, instead of
 * throwing.
 */
#include "models/file_ops.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "stem_engine/location.hpp"

namespace stem_engine {

std::string io_error_text(int errno_value) {
    return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) +
           ")";
}

std::string io_error_text(const std::error_code& error) {
    // Only these two categories carry errno values on this platform; another category's number
    // would be misread by strerror, so its own message is used.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return io_error_text(error.value());
    }
    return error.message();
}

void remove_file_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string display_path(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::string text = path.native();
    text += suffix;
    return std::filesystem::path(std::move(text));
}

// An empty string means success. errno is read straight after the failed call, before another call
// can change it.
std::string rename_error(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return io_error_text(errno);
}

}  // namespace stem_engine
