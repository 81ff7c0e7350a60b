#include "stem_engine/model_setup.hpp"

#include <sys/statvfs.h>

#include <cerrno>

#include "models/file_ops.hpp"

namespace stem_engine {

// Linux stand-in: the blocks free to unprivileged users times the fragment size.
std::expected<std::uint64_t, std::string> available_space(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::unexpected(io_error_text(errno));
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

const CatalogueEntry* find_entry(std::span<const CatalogueEntry> catalogue, std::string_view id) {
    for (const auto& entry : catalogue) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

}  // namespace stem_engine
