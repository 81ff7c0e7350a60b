#pragma once
// Small file helpers shared by the model-file work: the system's error text, quiet
// removal, path display text and the suffixes appended to a model's file name.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace stem_engine {

// The system's description followed by " (os error N)".
std::string io_error_text(const std::error_code& error);
std::string io_error_text(int errno_value);

// Deletes the file; every failure, a missing file included, is ignored.
void remove_file_quietly(const std::filesystem::path& path);

// The path as display text (invalid UTF-8 replaced).
std::string display_path(const std::filesystem::path& path);

// The path with a suffix appended to its whole text ("model.bin" + ".bak").
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Renames, replacing an existing destination; the system's error text on failure.
std::string rename_error(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace stem_engine
