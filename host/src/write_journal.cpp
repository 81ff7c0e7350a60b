// The journal of replacing writes: one small note file per temporary under way, written
// before the temporary exists and removed after it was renamed or removed.

#include "host/write_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "host/file_io.h"

namespace tw::host {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTemporaryMark = ".tw-";
constexpr std::size_t kSuffixLength = 6;
// A note holds two paths; anything larger is not one of ours.
constexpr std::uint64_t kMaxNoteBytes = 64 * 1024;

constexpr std::string_view kPartialSuffix = ".partial";

struct Journal {
    std::mutex mutex;
    fs::path folder;
    std::vector<InterruptedWrite> swept;
    std::map<fs::path, JournalNote> twins;  // partial twins granted and not yet settled
};

// Never destroyed: the notes of twins still granted at exit must outlive the process, as
// the page may have stopped part way through writing one.
Journal& journal() {
    static Journal* j = new Journal;
    return *j;
}

fs::path journal_folder() {
    std::lock_guard lock(journal().mutex);
    return journal().folder;
}

std::string random_hex(std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(kDigits[device() % 16]);
    return out;
}

bool write_note(const fs::path& note, const std::string& text) {
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    if (!ok) ::unlink(note.c_str());
    return ok;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t modified_ms(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

InterruptedWrite removed_write(const fs::path& target, const fs::path& temporary,
                               const struct stat& info) {
    struct stat target_info {};
    return InterruptedWrite{target.string(), temporary.string(),
                            static_cast<std::uint64_t>(info.st_size),
                            ::lstat(target.c_str(), &target_info) == 0};
}

// A partial twin the note names, removed when it was written after the note was made.
std::optional<InterruptedWrite> settle_twin(const nlohmann::json& note) {
    const auto partial = note.find("partial");
    const auto since = note.find("since");
    if (!partial->is_string() || since == note.end() || !since->is_number_integer())
        return std::nullopt;
    const fs::path path = partial->get<std::string>();
    const std::string name = path.filename().string();
    if (!path.is_absolute() || name.size() <= kPartialSuffix.size() ||
        !name.ends_with(kPartialSuffix))
        return std::nullopt;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Older than the grant: the program never wrote it.
    if (modified_ms(info) + 1000 < since->get<std::int64_t>()) return std::nullopt;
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
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::lock_guard lock(journal().mutex);
    journal().folder = std::move(folder);
}

std::vector<InterruptedWrite> sweep_write_journal() {
    const fs::path folder = journal_folder();
    std::vector<InterruptedWrite> removed;
    if (folder.empty()) return removed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path note = it->path();
        std::error_code status_error;
        if (!fs::is_regular_file(fs::symlink_status(note, status_error))) continue;
        if (auto text = read_regular_file(note, kMaxNoteBytes); text) {
            if (auto settled = settle_note(*text)) removed.push_back(std::move(*settled));
        }
        ::unlink(note.c_str());
    }
    std::lock_guard lock(journal().mutex);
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
    static std::optional<JournalNote> new_note(const std::string& text);
};

std::optional<JournalNote> JournalWriter::new_note(const std::string& text) {
    const fs::path folder = journal_folder();
    if (folder.empty()) return std::nullopt;
    JournalNote note;
    note.note_ = folder / (random_hex(16) + ".json");
    if (write_note(note.note_, text)) return note;
    // The folder went away during the run (a cleaned cache): made again, once.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    if (write_note(note.note_, text)) return note;
    note.note_.clear();
    return std::nullopt;
}

std::optional<JournalNote> note_temporary(const fs::path& target, const fs::path& temporary) {
    return JournalWriter::new_note(
        nlohmann::json{{"target", target.string()}, {"temporary", temporary.string()}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void note_partial_twin(const fs::path& partial) {
    auto note = JournalWriter::new_note(
        nlohmann::json{{"partial", partial.string()}, {"since", now_ms()}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!note) return;
    std::lock_guard lock(journal().mutex);
    journal().twins.insert_or_assign(partial, std::move(*note));
}

void drop_partial_twin(const fs::path& partial) {
    std::optional<JournalNote> dropped;
    std::lock_guard lock(journal().mutex);
    if (auto it = journal().twins.find(partial); it != journal().twins.end()) {
        dropped = std::move(it->second);
        journal().twins.erase(it);
    }
}

}  // namespace tw::host
