#pragma once
// Audio files among paths the page names: files with an accepted extension are
// kept as given, folders are walked depth first. Links are never followed, only
// regular files are listed, and a walk is bounded in depth and in entries, so no
// folder (a link farm, /sys, /proc) can hold the command up.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command.h"

namespace tw::app {

// Folders below the given one are walked at most this deep...
inline constexpr int kMaxWalkDepth = 64;
// ...and at most this many entries are looked at in one call.
inline constexpr std::size_t kMaxWalkEntries = 200000;

// "wav", "flac", "mp3", "ogg", "aiff", "aif", "m4a", "opus", in any letter case.
bool is_audio_file_extension(std::string_view extension);

// Appends every audio file below `directory`; fails with the first error met.
std::expected<void, std::string> collect_audio_files(const std::filesystem::path& directory,
                                                     std::vector<std::string>& out);

// The scope a path must lie in: its resolved form when allowed, the refusal otherwise.
using PathCheck =
    std::function<std::expected<std::filesystem::path, host::CommandError>(std::string_view)>;

// The scope's refusal keeps its kind; a folder that cannot be walked is an `io` failure.
std::expected<std::vector<std::string>, host::CommandError> get_audio_files_from_paths(
    const std::vector<std::string>& paths, const PathCheck& check);

}  // namespace tw::app
