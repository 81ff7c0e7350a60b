// Opens web pages, mail addresses and files with the system, inside the opener's scopes. A
// file is judged by the content type the desktop will judge it by, and only a musician's kind
// is handed over (audio, pictures, documents, folders): a launcher, a script, a program or an
// installer is refused, whatever its name says, since a page could have written it there. The
// desktop is handed a name for the checked file that the page cannot replace afterwards.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "host/argument_bounds.h"
#include "host/file_io.h"
#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

// What the desktop would make of a file, by the content type it judges it by: the globs and
// magic of shared-mime-info, which QMimeDatabase reads too. Only what a musician opens is
// handed over: audio, pictures and documents (and folders); a launcher, a script, a program,
// an installer or anything else the desktop would run or install is not.
constexpr std::string_view kDocumentTypes[] = {
    "application/pdf",
    "text/plain",
    "text/markdown",
    "text/csv",
    "application/rtf",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};

bool musicians_kind(const QMimeType& type) {
    const std::string name = type.name().toStdString();
    // A type of its own, never one it inherits from: a launcher is also text/plain.
    if (name.starts_with("audio/") || name.starts_with("image/")) return true;
    return std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), name) !=
           std::end(kDocumentTypes);
}

// The folder the desktop is handed files from: outside every scope, so the page can neither
// replace nor change what was judged. The most recent kKeptHandOvers stay, for programs that
// read them late.
constexpr std::size_t kKeptHandOvers = 8;

std::string random_name() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 12; ++i) out.push_back(kAlphabet[device() % (sizeof kAlphabet - 1)]);
    return out;
}

void sweep_hand_overs(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> made;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2))
            made.emplace_back(it->last_write_time(e2), it->path());
    }
    if (made.size() <= kKeptHandOvers) return;
    std::sort(made.begin(), made.end());
    for (std::size_t i = 0; i + kKeptHandOvers < made.size(); ++i)
        fs::remove_all(made[i].second, ec);
}

// The open file `fd`, named `name`, in a folder of its own under `folder`: the same file (a
// second name for it) where the file system allows, else a copy of its bytes. Either way the
// page cannot change it: its in-place writes refuse a file with other names, and a replacing
// write leaves this name on the old content.
std::expected<std::filesystem::path, std::string> hand_over(int fd, const std::string& name,
                                                            const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    sweep_hand_overs(folder);
    const fs::path own = folder / random_name();
    if (::mkdir(own.c_str(), 0700) != 0) return std::unexpected(std::strerror(errno));
    const fs::path handed = own / name;
    const std::string open_file = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, handed.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return handed;
    const int out =
        ::open(handed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
    if (out < 0) return std::unexpected(std::strerror(errno));
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 || ::write(out, buffer, std::size_t(n)) != n) {
            const int code = errno;
            ::close(out);
            ::unlink(handed.c_str());
            return std::unexpected(std::strerror(code));
        }
    }
    ::close(out);
    return handed;
}

// What the desktop may be handed for `granted`, or why not: a folder as it is, a regular file
// of a musician's kind as the file handed_over made of it.
std::expected<std::filesystem::path, std::string> openable(const GrantedPath& granted,
                                                           const std::filesystem::path& folder) {
    const std::string name = granted.path.filename().string();
    auto info = stat_path(granted);
    if (!info) {
        if (info.error().code == ENOENT) return std::unexpected(name + " does not exist");
        return std::unexpected(info.error().text);
    }
    // A link here leads nowhere (a live one is resolved by the check), or was put here since.
    if (S_ISLNK(info->stx_mode))
        return std::unexpected(name + " is a symbolic link that leads nowhere Tamblewick opens");
    if (S_ISDIR(info->stx_mode)) {
        auto fd = open_folder(granted);
        if (!fd) return std::unexpected(fd.error().text);
        ::close(*fd);
        return granted.path;
    }
    if (!S_ISREG(info->stx_mode)) return std::unexpected(name + " is not a regular file");
    if (info->stx_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return std::unexpected(name + " is marked executable, so the system would run it");
    auto fd = open_regular_file(granted, O_RDONLY);
    if (!fd) return std::unexpected(fd.error().text);
    auto handed = hand_over(*fd, name, folder);
    ::close(*fd);
    if (!handed) return handed;
    // Judged as the desktop will judge it: by the name and the content it is handed.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(handed->string()),
                                                           QMimeDatabase::MatchDefault);
    if (!musicians_kind(type)) {
        std::error_code ec;
        std::filesystem::remove_all(handed->parent_path(), ec);
        return std::unexpected(name + " is " + type.name().toStdString() +
                               ", and Tamblewick hands the system only audio, pictures, "
                               "documents and folders");
    }
    return *handed;
}

class OpenerService : public TableService {
public:
    OpenerService() : TableService("opener") {
        add("open_url", [](App&, const CommandCall& c) -> CommandResult {
            const auto url_arg = arg<std::string>(c, "url");
            if (!url_arg) return std::unexpected(url_arg.error());
            const std::string& url = *url_arg;
            const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
            if (!c.scope || !parsed.isValid() || !url_allowed(*c.scope, url)) {
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope, "Not allowed to open url " + url));
            }
            if (!QDesktopServices::openUrl(parsed))
                return std::unexpected(
                    CommandError(ErrorKind::unavailable, "Failed to open url " + url));
            return Json(nullptr);
        });
        add("open_path", [](App& a, const CommandCall& c) -> CommandResult {
            const auto path_arg = arg<std::string>(c, "path");
            if (!path_arg) return std::unexpected(path_arg.error());
            const std::string& path = *path_arg;
            const std::string shown = shown_text(path, kShownPathBytes);
            const auto ok = c.scope ? a.paths().check_granted(*c.scope, path)
                                    : std::expected<GrantedPath, CommandError>(std::unexpected(
                                          CommandError(ErrorKind::out_of_scope, "")));
            if (!ok)
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope, "Not allowed to open path " + shown));
            const auto handed = openable(*ok, a.paths().folders().app_cache / "opened");
            if (!handed)
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope,
                                 "Not allowed to open path " + shown + ": " + handed.error()));
            if (!QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(handed->string())))) {
                return std::unexpected(
                    CommandError(ErrorKind::unavailable, "Failed to open path " + path));
            }
            return Json(nullptr);
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_opener_service() {
    return std::make_unique<OpenerService>();
}

}  // namespace tw::host
