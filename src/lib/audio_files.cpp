#include "audio_files.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "ascii_text/ascii_text.hpp"
#include "utf8.h"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

// The part after the last dot; none for a name without one, or whose only dot leads.
std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool is_audio_name(std::string_view name) {
    const std::string_view ext = extension_of(name);
    return !ext.empty() && is_audio_file_extension(ext);
}

struct Walk {
    std::vector<std::string>& out;
    std::size_t entries = 0;
};

// Entries are judged by their own type, never by what a link points to: a link to a
// folder is not entered (so no loop and no escape from the folder), a link to a file
// is not listed.
std::expected<void, std::string> walk(const fs::path& directory, int depth, Walk& state) {
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec)
        return std::unexpected("Failed to read directory '" + directory.string() +
                               "': " + ec.message());
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected("Failed to read entry: " + ec.message());
        if (++state.entries > kMaxWalkEntries) {
            return std::unexpected("Failed to read directory '" + directory.string() +
                                   "': more than " + std::to_string(kMaxWalkEntries) +
                                   " entries; choose a smaller folder");
        }
        const fs::path full = directory / it->path().filename();
        std::error_code type_ec;
        const fs::file_status status = it->symlink_status(type_ec);
        // An entry whose type cannot be read is not passed over in silence.
        if (type_ec)
            return std::unexpected("Failed to read '" + full.string() + "': " + type_ec.message());
        if (fs::is_directory(status)) {
            if (depth >= kMaxWalkDepth) {
                return std::unexpected("Failed to read directory '" + full.string() +
                                       "': folders nest deeper than " +
                                       std::to_string(kMaxWalkDepth) + " levels");
            }
            if (auto done = walk(full, depth + 1, state); !done) return done;
        } else if (fs::is_regular_file(status) && is_audio_name(full.filename().string()) &&
                   valid_utf8(full.string())) {
            state.out.push_back(full.string());
        }
    }
    if (ec) return std::unexpected("Failed to read entry: " + ec.message());
    return {};
}

}  // namespace

bool is_audio_file_extension(std::string_view extension) {
    static constexpr std::array<std::string_view, 8> kAccepted = {"wav",  "flac", "mp3", "ogg",
                                                                  "aiff", "aif",  "m4a", "opus"};
    const std::string lower = ascii_text::lower(extension);
    return std::find(kAccepted.begin(), kAccepted.end(), lower) != kAccepted.end();
}

std::expected<void, std::string> collect_audio_files(const fs::path& directory,
                                                     std::vector<std::string>& out) {
    Walk state{out};
    return walk(directory, 0, state);
}

std::expected<std::vector<std::string>, host::CommandError> get_audio_files_from_paths(
    const std::vector<std::string>& paths, const PathCheck& check) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        // Every path answers to the scope; what is walked is the checked, resolved path.
        const auto allowed = check(p);
        if (!allowed) return std::unexpected(allowed.error());
        std::error_code ec;
        const fs::file_status status = fs::status(*allowed, ec);
        if (fs::is_directory(status)) {
            if (auto done = collect_audio_files(*allowed, out); !done)
                return std::unexpected(host::CommandError(host::ErrorKind::io, done.error()));
        } else if (fs::is_regular_file(status) && is_audio_name(fs::path(p).filename().string())) {
            out.push_back(p);
        }
    }
    return out;
}

}  // namespace tw::app
