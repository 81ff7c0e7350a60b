#pragma once
// Audio files among paths the page names: files with an accepted extension are
// kept as given, folders are walked depth first.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw::app {

// "wav", "flac", "mp3", "ogg", "aiff", "aif", "m4a", "opus", in any letter case.
bool is_audio_file_extension(std::string_view extension);

// Appends every audio file below `directory`; fails with the first error met.
std::expected<void, std::string> collect_audio_files(const std::filesystem::path& directory,
                                                     std::vector<std::string>& out);

std::expected<std::vector<std::string>, std::string> get_audio_files_from_paths(
    const std::vector<std::string>& paths);

}  // namespace tw::app
