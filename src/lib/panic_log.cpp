#include "panic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "known_folders.h"
#include "utf8.h"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

// Keeps the first `chars` characters (UTF-8 sequences) of the text.
std::string first_chars(std::string_view text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == chars) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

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
        if (home && home->size() >= 2 && valid_utf8(*home)) replace_all(message, *home, "~");
    }
    return message;
}

void append_panic_record(const fs::path& file, std::string_view message, std::string_view thread,
                         std::int64_t ts) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return;
    const auto size = fs::file_size(file, ec);
    if (!ec && size > kPanicLogLimit) return;

    nlohmann::ordered_json record;
    record["message"] = std::string(message);
    record["thread"] = std::string(thread);
    record["ts"] = ts;
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write, so records of panics on several threads never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::expected<nlohmann::ordered_json, std::string> read_panic_records(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) || ec)
        return nlohmann::ordered_json::array();  // no metadata: no records
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("Failed to read " + file.string() + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::unexpected("Failed to read " + file.string() + ": " + std::strerror(errno));

    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    std::string line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!value.is_discarded()) records.push_back(std::move(value));
    }
    if (records.size() > kPanicRecordsRead) {
        records.erase(records.begin(),
                      records.end() - static_cast<std::ptrdiff_t>(kPanicRecordsRead));
    }
    return records;
}

std::expected<void, std::string> clear_panic_records(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)) || ec) return {};
    if (!fs::remove(file, ec) || ec) {
        return std::unexpected("Failed to remove " + file.string() + ": " + ec.message());
    }
    return {};
}

}  // namespace tw::app
