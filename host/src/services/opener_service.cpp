// Opens web pages, mail addresses and files with the system, inside the opener's scopes.
// A file the system would run rather than show (a launcher, a script, a program, anything
// marked executable) is refused: a page could have written it there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "ascii_text/ascii_text.hpp"
#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

struct RunnableKind {
    std::string_view what;
    std::initializer_list<std::string_view> extensions;
};

// Names a desktop or the system runs when asked to open them, by what they are.
const RunnableKind kRunnable[] = {
    {"a launcher", {"desktop", "lnk", "url", "pif", "scf", "webloc", "inetloc"}},
    {"a script",
     {"sh", "bash", "zsh", "csh", "ksh", "fish", "command", "py",   "pyw", "pl",  "rb",  "php",
      "js", "jse",  "vbs", "vbe", "wsf", "wsh",  "ps1",     "psm1", "bat", "cmd", "hta", "reg"}},
    {"a program or an installer",
     {"exe", "com", "scr", "cpl", "msi", "msix", "appimage", "run", "bin", "jar", "apk", "deb",
      "rpm", "flatpakref", "app"}},
};

using ascii_text::lower;

// What a file's first bytes say it is, when that is something the system runs.
std::optional<std::string_view> runnable_content(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    const std::string_view start(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (start.starts_with("#!")) return "a script";
    if (start.starts_with("\x7f"
                          "ELF") ||
        start.starts_with("MZ"))
        return "a program";
    return std::nullopt;
}

// Why the system must not be handed this file, when it must not; a folder is shown.
std::optional<std::string> refusal_to_open(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    const std::string name = file.filename().string();
    if (!S_ISREG(info.st_mode)) return name + " is not a regular file";
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return name + " is marked executable, so the system would run it";
    const std::string extension = lower(file.extension().string());
    for (const RunnableKind& kind : kRunnable) {
        for (std::string_view ext : kind.extensions) {
            if (extension.size() == ext.size() + 1 && extension.substr(1) == ext)
                return name + " is " + std::string(kind.what) + " (." + std::string(ext) +
                       "), which the system would run rather than show";
        }
    }
    if (const auto what = runnable_content(file))
        return name + " is " + std::string(*what) + ", which the system would run rather than show";
    return std::nullopt;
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
            const auto ok = c.scope
                                ? a.paths().check(*c.scope, path)
                                : std::expected<std::filesystem::path, CommandError>(
                                      std::unexpected(CommandError(ErrorKind::out_of_scope, "")));
            if (!ok)
                return std::unexpected(
                    CommandError(ErrorKind::out_of_scope, "Not allowed to open path " + path));
            if (const auto why = refusal_to_open(*ok))
                return std::unexpected(CommandError(
                    ErrorKind::out_of_scope, "Not allowed to open path " + path + ": " + *why));
            if (!QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromStdString(ok->string())))) {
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
