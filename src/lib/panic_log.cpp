/*
 * Keeps the panic log, a file with one JSON object per line, each tagged with the id of the run
 * that wrote it. Appending is best effort and reports nothing, since it runs while a panic is
 * being handled; reading and clearing return their errors. Both parse the file into LogLine values
 * and use written_by to tell this run's records from earlier ones: reading skips this run's,
 * clearing keeps them.
 */
#include "panic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "host/file_io.h"
#include "known_folders.h"
#include "utf8.h"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

// Keeps the first `chars` characters (UTF-8 sequences) of the text.
std::string first_chars(std::string_view text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls where
        // the next character starts, so no sequence is split: "né!" with a limit of 2 is cut at
        // byte 3, before the "!", and gives "né".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == chars) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is never searched again.
    // `from` must not be empty, as an empty string is found at every position and the loop would
    // not end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Whether a line of the log is a record `run` wrote.
bool written_by(const nlohmann::ordered_json& value, std::string_view run) {
    // Lines that are no JSON, no object or have no string "run" count as not written by this run,
    // so a clear drops them.
    if (!value.is_object()) return false;
    const auto it = value.find("run");
    return it != value.end() && it->is_string() && it->get<std::string>() == run;
}

// Every line of the text with whether it parsed.
struct LogLine {
    // Kept beside the parsed value so that clear_panic_records can write the line back as it was,
    // without serialising it again.
    std::string text;
    nlohmann::ordered_json value;  // discarded when the line is no JSON
};
std::vector<LogLine> split_lines(const std::string& text) {
    std::vector<LogLine> out;
    std::string line;
    std::istringstream lines(text);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // With exceptions off, a damaged line gives a discarded value instead of ending the whole
        // read. The line is parsed before it is moved from below.
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(line, nullptr, false);
        out.push_back({std::move(line), std::move(value)});
    }
    return out;
}

// What `fd` holds from where it stands to its end; none when a read fails.
std::optional<std::string> read_rest(int fd) {
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Every line of the file; no file reads as none.
std::expected<std::vector<LogLine>, std::string> read_lines(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) || ec) return std::vector<LogLine>();  // no metadata: no records
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected("Failed to read " + file.string() + ": " + std::strerror(errno));
    const std::optional<std::string> text = read_rest(fd);
    // Saved at once, because close may change errno.
    const int code = errno;
    ::close(fd);
    if (!text)
        return std::unexpected("Failed to read " + file.string() + ": " + std::strerror(code));
    return split_lines(*text);
}

}  // namespace

const std::string& this_run() {
    // A function-local static is initialised once even when several threads call this together, so
    // the id stays the same for the whole process.
    static const std::string run = [] {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::random_device device;
        std::string id;
        for (int i = 0; i < 16; ++i) id.push_back(kDigits[device() % 16]);
        return id;
    }();
    return run;
}

std::expected<fs::path, std::string> panic_log_path() {
    auto roaming = host::platform::roaming_app_data();
    if (!roaming) return std::unexpected(roaming.error());
    return *roaming / "Velloran" / "tw-panics.jsonl";
}

HomeFolders home_folders_from_environment() {
    return {env("HOME"), env("USERPROFILE")};
}

std::string panic_message(std::string_view description, const HomeFolders& homes) {
    std::string message = first_chars(description, kPanicMessageChars);
    for (const auto& home : {homes.home, homes.userprofile}) {
        // A home of "/" would turn every slash into "~", hence the minimum of two bytes. With
        // "/home/u", "/home/u/a.wav" becomes "~/a.wav".
        if (home && home->size() >= 2 && valid_utf8(*home)) replace_all(message, *home, "~");
    }
    return message;
}

void append_panic_record(const fs::path& file, std::string_view message, std::string_view thread,
                         std::int64_t ts, std::string_view run) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return;
    const auto size = fs::file_size(file, ec);
    // A size that cannot be read, as when there is no file yet, does not stop the append. The
    // check comes before the write, so the last record may cross the limit: at 65,500 bytes a line
    // of 300 is still added, and at 65,800 the next is skipped.
    if (!ec && size > kPanicLogLimit) return;

    nlohmann::ordered_json record;
    record["message"] = std::string(message);
    record["thread"] = std::string(thread);
    record["ts"] = ts;
    record["run"] = std::string(run);
    // Indent -1 keeps the record on one line, and line breaks inside the message are escaped.
    // Invalid UTF-8 is replaced, since dump would otherwise throw in the middle of handling a
    // panic.
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write, so records of panics on several threads never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::expected<nlohmann::ordered_json, std::string> read_panic_records(const fs::path& file,
                                                                      std::string_view run) {
    auto lines = read_lines(file);
    if (!lines) return std::unexpected(lines.error());
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (LogLine& line : *lines) {
        if (line.value.is_discarded() || written_by(line.value, run)) continue;
        // Erasing by key throws on anything but an object, and a line may hold any JSON value.
        if (line.value.is_object()) line.value.erase("run");
        records.push_back(std::move(line.value));
    }
    // Drops the oldest: of 13 records the first 3 go. With fewer than ten, end() - 10 would point
    // before the beginning.
    if (records.size() > kPanicRecordsRead) {
        records.erase(records.begin(),
                      records.end() - static_cast<std::ptrdiff_t>(kPanicRecordsRead));
    }
    return records;
}

std::expected<void, std::string> clear_panic_records(const fs::path& file, std::string_view run) {
    std::error_code ec;
    // Looks at the entry itself, so a link whose target is gone still counts as present and is
    // cleared.
    if (!fs::exists(fs::symlink_status(file, ec)) || ec) return {};
    // Read through a descriptor kept open while the file is replaced, so that a record this
    // run appends meanwhile (to the file being replaced) is still found afterwards.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string kept;
    if (fd >= 0) {
        for (const LogLine& line : split_lines(read_rest(fd).value_or("")))
            if (written_by(line.value, run)) kept.append(line.text).push_back('\n');
    }
    std::expected<void, std::string> cleared;
    if (kept.empty()) {
        if (!fs::remove(file, ec) || ec)
            cleared = std::unexpected("Failed to remove " + file.string() + ": " + ec.message());
    } else if (auto written = host::write_file(file, kept, {}); !written) {
        // This run's records stay for the next run to report, in a file replaced whole.
        cleared =
            std::unexpected("Failed to remove " + file.string() + ": " + written.error().text);
    }
    if (fd >= 0) {
        // The descriptor still refers to the old file and stands where the first read ended, so
        // this yields only what was appended since.
        const std::string late = read_rest(fd).value_or("");
        ::close(fd);
        // After a failed removal the file is still there with these lines in it, and adding them
        // would double them.
        if (cleared && !late.empty()) {
            // O_CREAT because the file may just have been removed.
            const int out = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (out >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(out, late.data(), late.size());
                ::close(out);
            }
        }
    }
    return cleared;
}

}  // namespace tw::app
