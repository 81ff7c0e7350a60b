#include "audio_files.h"

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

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

// Folders already being walked, by their real location: a link back into one of
// them is not followed again.
std::expected<void, std::string> walk(const fs::path& directory, std::vector<std::string>& out,
                                      std::set<fs::path>& active) {
    std::error_code ec;
    const fs::path real = fs::canonical(directory, ec);
    if (!ec && !active.insert(real).second) return {};
    fs::directory_iterator it(directory, ec);
    if (ec)
        return std::unexpected("Failed to read directory '" + directory.string() +
                               "': " + ec.message());
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected("Failed to read entry: " + ec.message());
        const fs::path full = directory / it->path().filename();
        std::error_code type_ec;
        if (fs::is_directory(full, type_ec)) {
            if (auto done = walk(full, out, active); !done) return done;
        } else if (is_audio_name(full.filename().string()) && valid_utf8(full.string())) {
            out.push_back(full.string());
        }
    }
    if (ec) return std::unexpected("Failed to read entry: " + ec.message());
    if (!real.empty()) active.erase(real);
    return {};
}

}  // namespace

bool is_audio_file_extension(std::string_view extension) {
    static constexpr std::array<std::string_view, 8> kAccepted = {"wav",  "flac", "mp3", "ogg",
                                                                  "aiff", "aif",  "m4a", "opus"};
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    return std::find(kAccepted.begin(), kAccepted.end(), lower) != kAccepted.end();
}

std::expected<void, std::string> collect_audio_files(const fs::path& directory,
                                                     std::vector<std::string>& out) {
    std::set<fs::path> active;
    return walk(directory, out, active);
}

std::expected<std::vector<std::string>, std::string> get_audio_files_from_paths(
    const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            if (auto done = collect_audio_files(p, out); !done)
                return std::unexpected(done.error());
        } else if (fs::is_regular_file(p, ec) && is_audio_name(fs::path(p).filename().string())) {
            out.push_back(p);
        }
    }
    return out;
}

}  // namespace tw::app
