// The journal of replacing writes: one small note file per temporary under way, written
// before the temporary exists and removed after it was renamed or removed.

#include "host/write_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "host/logging.h"

namespace tw::host {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTemporaryMark = ".tw-";
constexpr std::size_t kSuffixLength = 6;
// A note holds two paths; anything larger is not one of ours.
constexpr std::uint64_t kMaxNoteBytes = 64 * 1024;
// A note's name: sixteen lower-case hex digits, then ".json".
constexpr std::size_t kNoteDigits = 16;
constexpr std::string_view kNoteExtension = ".json";

// Earlier versions let a page write a save's "<file>.partial" twin and noted it; their notes
// name the files the host made there by device and inode.
constexpr std::string_view kPartialSuffix = ".partial";

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

struct Journal {
    std::mutex mutex;
    fs::path folder;
    int fd = -1;          // the folder, opened without following a link; -1 when none is in use
    std::string refusal;  // why no folder is in use, for the user; taken once
    std::vector<InterruptedWrite> swept;
    // Temporaries the page holds open and settles itself, with their notes.
    std::map<fs::path, std::optional<JournalNote>> held;
};

// Never destroyed: the notes of temporaries the page still holds at exit must outlive the
// process, as the page may have stopped part way through writing one.
Journal& journal() {
    static Journal* j = new Journal;
    return *j;
}

std::string random_hex(std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(kDigits[device() % 16]);
    return out;
}

bool is_note_name(std::string_view name) {
    if (name.size() != kNoteDigits + kNoteExtension.size() || !name.ends_with(kNoteExtension))
        return false;
    for (std::size_t i = 0; i < kNoteDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The journal folder, made when missing and opened as a folder only: a link in its place
// (to wherever it points) is refused.
int open_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool write_note(int folder, const std::string& name, const std::string& text) {
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string_view rest = text;
    bool ok = true;
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlinkat(folder, name.c_str(), 0);
    return ok;
}

// The text of the note `name` in the folder: a regular file, never through a link, and
// no larger than a note is.
std::optional<std::string> read_note(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= kMaxNoteBytes) {
        text.emplace();
        char buffer[4096];
        while (text->size() <= kMaxNoteBytes) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// The names in the folder that are named as the host names its notes.
std::vector<std::string> note_names(int folder) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (is_note_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

InterruptedWrite removed_write(const fs::path& target, const fs::path& temporary,
                               const struct stat& info) {
    struct stat target_info {};
    return InterruptedWrite{target.string(), temporary.string(),
                            static_cast<std::uint64_t>(info.st_size),
                            ::lstat(target.c_str(), &target_info) == 0};
}

std::vector<Identity> identities_of(const nlohmann::json& note) {
    std::vector<Identity> out;
    const auto list = note.find("identities");
    if (list == note.end() || !list->is_array()) return out;
    for (const nlohmann::json& item : *list) {
        if (item.is_array() && item.size() == 2 && item[0].is_number_unsigned() &&
            item[1].is_number_unsigned())
            out.emplace_back(item[0].get<std::uint64_t>(), item[1].get<std::uint64_t>());
    }
    return out;
}

// The partial twin an earlier version's note names, removed only when it is a file the host
// made under that name: its device and inode are among those the note recorded before the
// file took the name. A note without them proves nothing, and the file stays.
std::optional<InterruptedWrite> settle_twin(const nlohmann::json& note) {
    const auto partial = note.find("partial");
    if (!partial->is_string()) return std::nullopt;
    const fs::path path = partial->get<std::string>();
    const std::string name = path.filename().string();
    if (!path.is_absolute() || name.size() <= kPartialSuffix.size() ||
        !name.ends_with(kPartialSuffix))
        return std::nullopt;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::vector<Identity> made = identities_of(note);
    const Identity found{static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino)};
    if (std::find(made.begin(), made.end(), found) == made.end()) {
        log(LogLevel::Warn, "write_journal",
            "Kept " + path.string() + ": nothing shows the program wrote it");
        return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0) return std::nullopt;
    const std::string target = path.string();
    return removed_write(target.substr(0, target.size() - kPartialSuffix.size()), path, info);
}

// The temporary a note names, removed when it is one the host made; what was removed.
std::optional<InterruptedWrite> settle_note(const std::string& text) {
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;  // cut short by the kill: nothing made yet
    if (parsed.contains("partial")) return settle_twin(parsed);
    const auto target = parsed.find("target");
    const auto temporary = parsed.find("temporary");
    if (target == parsed.end() || temporary == parsed.end() || !target->is_string() ||
        !temporary->is_string())
        return std::nullopt;
    const fs::path target_path = target->get<std::string>();
    const fs::path temporary_path = temporary->get<std::string>();
    if (!target_path.is_absolute() || !is_temporary_of(target_path, temporary_path))
        return std::nullopt;
    struct stat info {};
    // Renamed into place before the note went, or never made: nothing to remove.
    if (::lstat(temporary_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (::unlink(temporary_path.c_str()) != 0) return std::nullopt;
    return removed_write(target_path, temporary_path, info);
}

}  // namespace

void use_write_journal(fs::path folder) {
    const int fd = folder.empty() ? -1 : open_folder(folder);
    std::string refusal;
    if (!folder.empty() && fd < 0) {
        const std::string why = std::strerror(errno);
        log(LogLevel::Warn, "write_journal",
            "The write journal " + folder.string() + " cannot be opened as a folder of its own (" +
                why + "; a link in its place is refused): no writes are noted " +
                "and none is swept this run");
        refusal = "Tamblewick cannot keep its record of saves under way this session: " +
                  folder.string() + " is not a folder of its own (" + why +
                  "). A save cut short now may leave a hidden file named like .name.tw-abc123 " +
                  "beside the file it was for, which the next start cannot remove. Replace " +
                  folder.string() + " with an ordinary folder, then restart Tamblewick.";
    }
    std::lock_guard lock(journal().mutex);
    if (journal().fd >= 0) ::close(journal().fd);
    journal().fd = fd;
    journal().folder = fd >= 0 ? std::move(folder) : fs::path();
    journal().refusal = std::move(refusal);
}

std::string take_journal_refusal() {
    std::lock_guard lock(journal().mutex);
    return std::exchange(journal().refusal, {});
}

std::vector<InterruptedWrite> sweep_write_journal() {
    std::vector<InterruptedWrite> removed;
    std::lock_guard lock(journal().mutex);
    const int folder = journal().fd;
    if (folder < 0) return removed;
    // Every note on its own: one that cannot be read or settled is passed over, never the
    // end of the sweep. Only files named as the host names its notes are read or removed.
    for (const std::string& name : note_names(folder)) {
        const std::optional<std::string> text = read_note(folder, name);
        if (!text) continue;  // a link, a folder or a device in a note's name stays
        if (auto settled = settle_note(*text)) removed.push_back(std::move(*settled));
        ::unlinkat(folder, name.c_str(), 0);
    }
    journal().swept.insert(journal().swept.end(), removed.begin(), removed.end());
    return removed;
}

std::vector<InterruptedWrite> take_interrupted_writes() {
    std::lock_guard lock(journal().mutex);
    return std::exchange(journal().swept, {});
}

fs::path temporary_beside(const fs::path& target, const std::string& suffix) {
    return target.parent_path() /
           ("." + target.filename().string() + std::string(kTemporaryMark) + suffix);
}

bool is_temporary_of(const fs::path& target, const fs::path& temporary) {
    if (temporary.parent_path() != target.parent_path()) return false;
    const std::string name = temporary.filename().string();
    const std::string stem = "." + target.filename().string() + std::string(kTemporaryMark);
    if (name.size() != stem.size() + kSuffixLength || !name.starts_with(stem)) return false;
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

JournalNote::JournalNote(JournalNote&& other) noexcept : note_(std::exchange(other.note_, {})) {}

JournalNote& JournalNote::operator=(JournalNote&& other) noexcept {
    if (this != &other) {
        if (!note_.empty()) ::unlink(note_.c_str());
        note_ = std::exchange(other.note_, {});
    }
    return *this;
}

JournalNote::~JournalNote() {
    if (!note_.empty()) ::unlink(note_.c_str());
}

// Writes notes into the journal folder.
struct JournalWriter {
    // With the journal's lock held.
    static std::optional<JournalNote> new_note(Journal& j, const std::string& text);
};

std::optional<JournalNote> JournalWriter::new_note(Journal& j, const std::string& text) {
    if (j.fd < 0) return std::nullopt;
    JournalNote note;
    const std::string name = random_hex(kNoteDigits) + std::string(kNoteExtension);
    if (!write_note(j.fd, name, text)) {
        // The folder went away during the run (a cleaned cache): made again, once.
        const int again = open_folder(j.folder);
        if (again < 0) return std::nullopt;
        ::close(j.fd);
        j.fd = again;
        if (!write_note(j.fd, name, text)) return std::nullopt;
    }
    note.note_ = j.folder / name;
    return note;
}

std::optional<JournalNote> note_temporary(const fs::path& target, const fs::path& temporary) {
    const std::string text =
        nlohmann::json{{"target", target.string()}, {"temporary", temporary.string()}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(journal().mutex);
    return JournalWriter::new_note(journal(), text);
}

void hold_temporary(const fs::path& temporary, std::optional<JournalNote> note) {
    std::lock_guard lock(journal().mutex);
    journal().held.insert_or_assign(temporary, std::move(note));
}

bool is_held_temporary(const fs::path& temporary) {
    std::lock_guard lock(journal().mutex);
    return journal().held.contains(temporary);
}

std::vector<fs::path> held_temporaries() {
    std::lock_guard lock(journal().mutex);
    std::vector<fs::path> out;
    for (const auto& [temporary, note] : journal().held) out.push_back(temporary);
    return out;
}

void settle_held_temporary(const fs::path& temporary) {
    std::optional<JournalNote> dropped;
    std::lock_guard lock(journal().mutex);
    if (auto it = journal().held.find(temporary); it != journal().held.end()) {
        dropped = std::move(it->second);
        journal().held.erase(it);
    }
}

}  // namespace tw::host
