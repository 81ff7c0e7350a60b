/*
 * Checks an acceptance of a model's licence against the catalogue entry, records it as JSON beside
 * the model, and moves finished files into place. parse_acceptance turns outside JSON into an
 * Acceptance, and validate_download_request compares that with the model. write_acceptance_record
 * repeats the comparison before it touches the disk, writes a temporary file and hands it to
 * install_downloaded_model, which swaps it in by renaming. Failures come back as text in
 * std::expected, and nothing is kept between calls.
 */
#include "stem_engine/acceptance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>

#include "models/file_ops.hpp"
#include "stem_models/catalogue_entries.hpp"

namespace stem_engine {
namespace {

constexpr std::string_view kAcceptCurrentLicence = "Accept the current licence before downloading.";

// The JSON library stores integers as signed or unsigned, and a signed one can still be
// non-negative, so both kinds are range-checked before narrowing. 4294967295 passes; 4294967296
// and -1 reach the range error, and 3.0 is refused earlier because it is a float.
std::expected<std::uint32_t, std::string> read_version(const nlohmann::json& value) {
    if (!value.is_number_integer())
        return std::unexpected("`acceptanceVersion` must be an integer");
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(number);
    } else if (const auto number = value.get<std::int64_t>();
               number >= 0 && number <= 0xFFFFFFFFll) {
        return static_cast<std::uint32_t>(number);
    }
    return std::unexpected("`acceptanceVersion` must be from 0 to 4294967295");
}

// Removes the temporary file whichever way the write ends.
struct TempFileGuard {
    std::filesystem::path path;
    ~TempFileGuard() { remove_file_quietly(path); }
};

}  // namespace

// Takes an object with the three named keys, ignoring extra ones, or an array of exactly three
// values in the same order.
std::expected<Acceptance, std::string> parse_acceptance(const nlohmann::json& value) {
    const nlohmann::json *licence = nullptr, *sha = nullptr, *version = nullptr;
    if (value.is_object()) {
        for (const char* key : {"licenceVersion", "sha256", "acceptanceVersion"}) {
            // The lookups below use operator[] on a const value, which is undefined for a missing
            // key, so presence is tested first.
            if (!value.contains(key))
                return std::unexpected(std::string("missing field `") + key + "`");
        }
        licence = &value["licenceVersion"];
        sha = &value["sha256"];
        version = &value["acceptanceVersion"];
    } else if (value.is_array()) {
        if (value.size() != 3) return std::unexpected("expected an array of 3 values");
        licence = &value[0];
        sha = &value[1];
        version = &value[2];
    } else {
        return std::unexpected(
            "expected an object with licenceVersion, sha256 and acceptanceVersion");
    }
    if (!licence->is_string()) return std::unexpected("`licenceVersion` must be a string");
    if (!sha->is_string()) return std::unexpected("`sha256` must be a string");
    auto number = read_version(*version);
    if (!number) return std::unexpected(number.error());
    return Acceptance{licence->get<std::string>(), sha->get<std::string>(), *number};
}

// The name gets joined to the models directory, so it must be a single path component. "C:x" is
// refused as a drive prefix, while "ab:c" passes because its second character is not a colon.
bool is_bare_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    const bool drive_prefix =
        name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
    return !drive_prefix;
}

std::expected<void, std::string> validate_download_request(const stem_models::Model& model,
                                                           const Acceptance& acceptance) {
    if (!model.originUrl) return std::unexpected("This splitter pack has no download source.");
    // All three values must match the current catalogue entry, so a change to any of them there
    // makes an earlier acceptance invalid.
    if (acceptance.licenceVersion != model.licence.version ||
        !stem_models::sha256_equal(acceptance.sha256, model.sha256) ||
        acceptance.acceptanceVersion != model.acceptanceVersion) {
        return std::unexpected(std::string(kAcceptCurrentLicence));
    }
    if (!is_bare_file_name(model.fileName)) return std::unexpected("Invalid catalogue file name.");
    return {};
}

std::string acceptance_record_text(const stem_models::Model& model, const Acceptance& acceptance,
                                   std::int64_t accepted_at_unix_seconds) {
    nlohmann::ordered_json record;
    record["acceptance"]["acceptanceVersion"] = acceptance.acceptanceVersion;
    record["acceptance"]["licenceVersion"] = acceptance.licenceVersion;
    record["acceptance"]["sha256"] = acceptance.sha256;
    record["acceptedAtUnixSeconds"] = accepted_at_unix_seconds;
    record["modelId"] = model.id;
    // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead.
    // ordered_json keeps the keys in the order they were inserted above.
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> write_acceptance_record(const std::filesystem::path& models_dir,
                                                         const stem_models::Model& model,
                                                         const Acceptance& acceptance) {
    if (auto valid = validate_download_request(model, acceptance); !valid) return valid;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which is refused so that the record never
    // holds a negative time.
    if (since_epoch.count() < 0) return std::unexpected("second time provided was later than self");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    const std::string text = acceptance_record_text(model, acceptance, seconds);

    const auto final_path = models_dir / (model.fileName + ".acceptance.json");
    // For "a.bin" this is "a.bin.acceptance.part", in the same directory as the final file because
    // a rename cannot cross file systems. The guard exists before the file is opened, so every
    // later return runs the removal.
    TempFileGuard temporary{models_dir / (model.fileName + ".acceptance.part")};
    std::FILE* file = std::fopen(temporary.path.c_str(), "wb");
    if (!file) return std::unexpected(io_error_text(errno));
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // Saved before fclose, which may overwrite errno.
    const int write_errno = errno;
    if (!written) {
        std::fclose(file);
        return std::unexpected(io_error_text(write_errno));
    }
    // fflush only hands the bytes to the kernel; fsync asks for them to be stored before the
    // rename gives them the final name.
    if (::fsync(::fileno(file)) != 0) {
        const int sync_errno = errno;
        std::fclose(file);
        return std::unexpected(io_error_text(sync_errno));
    }
    std::fclose(file);
    return install_downloaded_model(temporary.path, final_path);
}

// Moves an existing target aside as a backup, then renames the new file into its place. If the
// first rename fails, the new file has not been moved.
std::expected<void, std::string> install_downloaded_model(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) {
    const auto backup = with_suffix(to, ".bak");
    struct stat info {};
    bool backed_up = false;
    if (::stat(to.c_str(), &info) == 0) {
        if (const auto failure = rename_error(to, backup); !failure.empty())
            return std::unexpected(failure);
        backed_up = true;
    }
    const auto moved = rename_error(from, to);
    if (moved.empty()) {
        if (backed_up) remove_file_quietly(backup);
        return {};
    }
    if (!backed_up) return std::unexpected(moved);
    // Puts the old file back after a failed move. If that works, only the move's error is
    // returned; otherwise the text carries both errors and the backup's path, where the old file
    // remains.
    if (const auto restored = rename_error(backup, to); !restored.empty()) {
        return std::unexpected("Install failed: " + moved + ". Previous splitter pack is at " +
                               display_path(backup) + ": " + restored);
    }
    return std::unexpected(moved);
}

}  // namespace stem_engine
