/*
 * Decides what a model file is from its size and content, and supplies the hashing and recovery
 * steps that go with it. `inspect_model_file` first tries a catalogue ONNX entry of the same size,
 * which costs a full hash, and otherwise walks the records of a weight file, reading headers and
 * seeking over the data. The ONNX checks open their own handles, so the walk's stream is still at
 * its start when the walk begins. Failures come back as values that separate unreadable, foreign
 * and cut-short files; only the backup recovery logs instead.
 */
#include "models/model_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "models/file_ops.hpp"
#include "models/sha256.hpp"
#include "stem_engine/log.hpp"
#include "wav_format/wav_format.hpp"

namespace stem_engine {
namespace {

constexpr std::size_t kHashReadSize = 1'048'576;
constexpr std::size_t kWalkBufferSize = 8192;
constexpr std::uint32_t kMaxDims = 4;
constexpr std::uint32_t kMaxNameLength = 512;
// Bounds the product of a record's dimensions. At two bytes per element the largest accepted
// record holds 2^35 data bytes, so the 64-bit position sums in the walk cannot wrap.
constexpr std::int64_t kMaxElements = 17'179'869'184;  // 2^34

// `unique_ptr` skips its deleter for a null pointer, so a failed `fopen` never reaches `fclose`.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_reading(const std::filesystem::path& path) {
    return File(std::fopen(path.c_str(), "rb"));
}

bool read_u32(std::FILE* file, std::uint32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    value = wav_format::load_u32(bytes);
    return true;
}

std::optional<GgmlLayout> layout_of(std::uint32_t magic) {
    switch (magic) {
        case kMagicFourStems:
            return GgmlLayout::four_stems;
        case kMagicSixStems:
            return GgmlLayout::six_stems;
        case kMagicLegacy:
            return GgmlLayout::legacy;
        default:
            return std::nullopt;
    }
}

// The structure walk: magic, then records up to the exact end of the file. Refused as
// `not_a_pack` (not a weight file) or `damaged` (cut short).
std::expected<GgmlLayout, ModelErrorKind> walk_weight_file(std::FILE* file, std::uint64_t size) {
    const auto not_a_pack = std::unexpected(ModelErrorKind::not_a_pack);
    const auto damaged = std::unexpected(ModelErrorKind::damaged);
    // Must come before the first read, because `setvbuf` is only valid on a stream that has not
    // been used yet. The walk reads just small headers between seeks, so a small buffer is enough.
    std::setvbuf(file, nullptr, _IOFBF, kWalkBufferSize);
    if (size < 8) return not_a_pack;
    std::uint32_t magic = 0;
    if (!read_u32(file, magic)) return not_a_pack;
    const auto layout = layout_of(magic);
    if (!layout) return not_a_pack;

    std::uint64_t pos = 4;
    // `pos` counts the bytes the file must have for the walk so far and is compared with `size`
    // before each read or seek. Every record adds at least its 8 header bytes, so the loop ends,
    // and at least one record is required.
    while (true) {
        pos += 8;
        if (pos > size) return damaged;
        std::uint32_t n_dims = 0, name_len = 0;
        if (!read_u32(file, n_dims) || !read_u32(file, name_len)) return damaged;
        if (n_dims > kMaxDims || name_len > kMaxNameLength) return not_a_pack;
        const std::uint64_t dims_end = pos + 4ull * n_dims;
        std::int64_t elements = 1;
        for (std::uint32_t d = 0; d < n_dims; ++d) {
            pos += 4;
            if (pos > size) return damaged;
            std::uint32_t raw = 0;
            if (!read_u32(file, raw)) return damaged;
            const auto dim = static_cast<std::int32_t>(raw);
            if (dim < 0) return not_a_pack;
            // The running product can be 2^34 and a dimension almost 2^31, which together exceed
            // 64 bits, so the overflow test has to precede the limit test. A zero dimension is
            // accepted and gives a record without data.
            if (__builtin_mul_overflow(elements, static_cast<std::int64_t>(dim), &elements))
                return not_a_pack;
            if (elements > kMaxElements) return not_a_pack;
        }
        // Two bytes per element plus the name, which is skipped unread. With dimensions 3 and 4
        // and a 5-byte name, skip is 2 * 12 + 5 = 29; a file of that single record ends at 4 + 8 +
        // 8 + 29 = 49.
        const std::uint64_t skip = 2ull * static_cast<std::uint64_t>(elements) + name_len;
        pos = dims_end + skip;
        // Seeking beyond the end of a file succeeds, so only this comparison detects data that was
        // cut short.
        if (pos > size) return damaged;
        if (::fseeko(file, static_cast<off_t>(skip), SEEK_CUR) != 0) return damaged;
        if (pos == size) return *layout;
    }
}

ModelError unreadable() {
    return {ModelErrorKind::io, std::string(kUnreadableFile)};
}

ModelError not_catalogue_onnx() {
    return {ModelErrorKind::not_a_pack, std::string(kNotCatalogueOnnx)};
}

}  // namespace

std::string not_a_pack_text(std::span<const CatalogueEntry> catalogue) {
    std::vector<std::string> names;
    for (const auto& entry : catalogue)
        if (!entry.file_name.empty()) names.push_back(entry.file_name);
    std::string text(kNotAPack);
    if (names.empty()) return text + " Check you chose the right .bin file.";
    text += " Choose the pack file itself: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Of three names, the second is preceded by a comma and the third by "or"; a single name
        // gets no separator.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text + ".";
}

std::uint64_t layout_stem_count(GgmlLayout layout) {
    switch (layout) {
        case GgmlLayout::four_stems:
            return 4;
        case GgmlLayout::six_stems:
            return 6;
        case GgmlLayout::legacy:
            return 0;
    }
    return 0;
}

std::filesystem::path model_file_path(const std::filesystem::path& models_dir,
                                      const CatalogueEntry& entry) {
    return models_dir / entry.file_name;
}

std::expected<std::string, std::string> hash_model_file(const std::filesystem::path& path) {
    File file = open_for_reading(path);
    if (!file)
        return std::unexpected("Failed to open '" + display_path(path) +
                               "': " + io_error_text(errno));
    std::vector<char> buffer(kHashReadSize);
    Sha256 hash;
    while (true) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0) hash.update(buffer.data(), got);
        // A short read means either end of file or an error, and only `ferror` tells them apart. A
        // file of exactly 2 MiB takes two full reads and a third that returns 0.
        if (got < buffer.size()) {
            if (std::ferror(file.get())) {
                return std::unexpected("Failed to read '" + display_path(path) +
                                       "': " + io_error_text(errno));
            }
            break;
        }
    }
    return hash.finish_hex();
}

std::optional<std::uint32_t> read_magic(const std::filesystem::path& path) {
    File file = open_for_reading(path);
    std::uint32_t magic = 0;
    if (!file || !read_u32(file.get(), magic)) return std::nullopt;
    return magic;
}

bool looks_like_onnx(const std::filesystem::path& path) {
    File file = open_for_reading(path);
    if (!file) return false;
    return std::fgetc(file.get()) == 0x08;
}

std::expected<std::string, ModelError> match_onnx_catalogue_file(const std::filesystem::path& path,
                                                                 const CatalogueEntry& entry) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::unexpected(unreadable());
    // Cheapest test first: a wrong size or first byte is refused without hashing the file.
    if (size == entry.size && looks_like_onnx(path)) {
        auto hash = hash_model_file(path);
        if (!hash) return std::unexpected(ModelError(ModelErrorKind::io, hash.error()));
        if (stem_models::sha256_equal(*hash, entry.sha256)) return *hash;
    }
    return std::unexpected(not_catalogue_onnx());
}

std::expected<ModelInspection, ModelError> inspect_model_file(
    const std::filesystem::path& path, std::span<const CatalogueEntry> catalogue) {
    File file = open_for_reading(path);
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0) return std::unexpected(unreadable());
    const auto size = static_cast<std::uint64_t>(info.st_size);

    for (const auto& entry : catalogue) {
        if (entry.format != stem_models::ModelFormat::onnx || entry.size != size) continue;
        // Once the size and first byte fit, the hash result is final: a mismatch or read error is
        // returned and the weight walk is not tried. The returned `entry` points into the caller's
        // catalogue, which must outlive the result.
        if (looks_like_onnx(path)) {
            auto hash = match_onnx_catalogue_file(path, entry);
            if (!hash) return std::unexpected(hash.error());
            return OnnxMatch{*hash, &entry};
        }
        break;  // only the first ONNX entry of that size is tried
    }

    auto walked = walk_weight_file(file.get(), size);
    if (walked) return *walked;
    // Replaces either walk error, so an ONNX file outside the catalogue gets the ONNX message, not
    // the one for a damaged or foreign pack.
    if (size > 0 && looks_like_onnx(path)) return std::unexpected(not_catalogue_onnx());
    if (walked.error() == ModelErrorKind::damaged)
        return std::unexpected(ModelError(ModelErrorKind::damaged, std::string(kDamagedPack)));
    return std::unexpected(ModelError(ModelErrorKind::not_a_pack, not_a_pack_text(catalogue)));
}

void recover_interrupted_import(const std::filesystem::path& model_path) {
    struct stat info {};
    if (::stat(model_path.c_str(), &info) == 0) return;  // an existing model always wins
    const auto backup = with_suffix(model_path, ".bak");
    std::error_code error;
    // The `error_code` overload does not throw, so a missing backup, the ordinary case, ends here
    // quietly.
    if (!std::filesystem::is_regular_file(backup, error)) return;
    if (const auto failure = rename_error(backup, model_path); !failure.empty()) {
        log_line(LogLevel::warn, kEngineTarget,
                 "Could not restore interrupted-import backup '" + display_path(backup) +
                     "': " + failure);
        return;
    }
    log_line(LogLevel::info, kEngineTarget,
             "Recovered a model left in '" + display_path(backup) + "' by an interrupted import");
}

}  // namespace stem_engine
