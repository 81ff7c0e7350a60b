// File-system access for the page. Every path is normalised and checked against the
// call's scope, and what acts on it is opened beneath the granted folder's descriptor without
// following a link (file_place.h), so the checked path is the one used; a call that acts on a
// folder's whole subtree (a listing, a recursive remove, a folder's rename) needs all of it
// granted, and a folder granted as a whole never goes itself. Only regular files are opened,
// and every read opens its file as every read of the page does (`open_for_reading`,
// host/page_files.h). Bytes read reach the page as bytes (a byte answer it fetches,
// host/byte_answers.h); bytes written come as Base64 text, since this web view's scheme
// requests carry no body. Pieces of an open file move at most
// 4 MiB per call, whole-file reads run off the main thread and whole-file writes replace the
// old file only once the new content is complete; a page's long save goes through a temporary
// the host makes and journals.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file_table.h"
#include "host/app.h"
#include "host/file_io.h"
#include "host/page_files.h"
#include "host/panic_boundary.h"
#include "host/services.h"
#include "host/write_journal.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;
constexpr qint64 kMaxPiece = 4 * 1024 * 1024;
// Whole-file reads answer in one message; larger files are read in pieces.
constexpr std::uint64_t kMaxWholeRead = 256ull * 1024 * 1024;
// Lengths given to truncate: a sparse file of a terabyte costs nothing to make but
// everything to read back.
constexpr std::int64_t kMaxFileLength = 4ll * 1024 * 1024 * 1024;

std::expected<QByteArray, CommandError> decode_base64(const CommandCall& call,
                                                      std::string_view key) {
    const auto text = arg<std::string>(call, key);
    if (!text) return std::unexpected(text.error());
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::unexpected(invalid_args_error(call.name, key, "not valid Base64"));
    return *decoded;
}

Json time_ms(const struct ::statx_timestamp& t) {
    return Json(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

// Whether this process may write a file of that mode and owner, by its permission bits.
bool writable(mode_t mode, uid_t owner, gid_t group) {
    if (::geteuid() == 0) return true;
    if (owner == ::geteuid()) return mode & S_IWUSR;
    if (group == ::getegid()) return mode & S_IWGRP;
    return mode & S_IWOTH;
}

// The entries of a folder (never "." or ".."): each judged by its own name in the open
// folder, a link as itself beside what it leads to.
std::expected<Json, FileError> list_folder(const GrantedPath& p) {
    auto fd = open_folder(p);
    if (!fd) return std::unexpected(fd.error());
    DIR* folder = ::fdopendir(*fd);
    if (!folder) {
        const int code = errno;
        ::close(*fd);
        return std::unexpected(FileError::os(code));
    }
    Json out = Json::array();
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            const int code = errno;
            ::closedir(folder);
            if (code != 0) return std::unexpected(FileError::os(code));
            return out;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat own {
        }, led{};
        const bool known =
            ::fstatat(::dirfd(folder), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0;
        const bool link = known && S_ISLNK(own.st_mode);
        const bool leads = link ? ::fstatat(::dirfd(folder), entry->d_name, &led, 0) == 0 : known;
        const mode_t mode = link ? led.st_mode : own.st_mode;
        out.push_back({{"name", std::string(name)},
                       {"isDirectory", leads && S_ISDIR(mode)},
                       {"isFile", leads && S_ISREG(mode)},
                       {"isSymlink", link}});
    }
}

// The path of `key` when the call's scope allows it, with "." and ".." and every link
// resolved (with FinalLink::keep, all but a final one), beside the granted folder it is
// opened beneath: what is used is exactly what was checked.
std::expected<GrantedPath, CommandError> checked(App& app, const CommandCall& call,
                                                 std::string_view key, PathUse use = {}) {
    const auto path = arg<std::string>(call, key);
    if (!path) return std::unexpected(path.error());
    if (!call.scope)
        return std::unexpected(CommandError(ErrorKind::out_of_scope, "forbidden path: " + *path));
    return app.paths().check_granted(*call.scope, *path, use);
}

bool is_folder(const GrantedPath& p) {
    const auto info = stat_path(p);
    return info && S_ISDIR(info->stx_mode);
}

// A path that goes away or is replaced (a remove, either end of a rename), judged where it
// lies; a folder's whole subtree when `whole` and it is a folder.
std::expected<GrantedPath, CommandError> checked_going(App& app, const CommandCall& call,
                                                       std::string_view key, bool whole) {
    const auto where = checked(app, call, key, {.final_link = FinalLink::keep});
    if (!where) return where;
    if (!whole || !is_folder(*where))
        return checked(app, call, key, {.final_link = FinalLink::keep, .goes_away = true});
    return checked(app, call, key,
                   {.final_link = FinalLink::keep, .whole_subtree = true, .goes_away = true});
}

// `levels` folder names below nothing: what a folder of that height adds below its place.
fs::path nested_levels(int levels) {
    fs::path out;
    for (int i = 0; i < levels; ++i) out /= "x";
    return out;
}

CommandError file_failure(const std::string& what, const FileError& error) {
    return CommandError(file_error_kind(error), what + error.text);
}

// A temporary the page held, renamed or removed: its note and its grant go.
void settle_temporary(App& app, const fs::path& p) {
    if (!is_held_temporary(p)) return;
    settle_held_temporary(p);
    app.paths().revoke_temporary(p);
}

// A held temporary reaches the disk before it takes its target's name.
std::expected<void, FileError> flush_temporary(const GrantedPath& p) {
    if (!is_held_temporary(p.path)) return {};
    return sync_file(p);
}

// A length argument within [0, kMaxFileLength]; absent is 0.
std::expected<std::int64_t, CommandError> length_arg(const CommandCall& call) {
    const auto len = optional_arg<std::int64_t>(call, "len");
    if (!len) return std::unexpected(len.error());
    const std::int64_t value = len->value_or(0);
    if (value < 0 || value > kMaxFileLength)
        return std::unexpected(invalid_args_error(call.name, "len", "at most 4294967296 bytes"));
    return value;
}

std::string open_failure_text(const fs::path& p) {
    return "failed to open file at path: " + p.string() + " with error: ";
}

std::string fs_open_failure(std::string_view, const fs::path& checked, std::string_view why) {
    return open_failure_text(checked) + std::string(why);
}

// The file at the path `key` names, opened for reading as every read of the page is
// (page_files.h), under the call's scope.
std::expected<ReadableFile, CommandError> open_path_for_reading(App& app, const CommandCall& call,
                                                                std::string_view key) {
    const auto path = arg<std::string>(call, key);
    if (!path) return std::unexpected(path.error());
    return open_for_reading(app, call.scope.get(), *path, fs_open_failure);
}

// Reads a whole file on a worker thread and answers `encode(bytes)`.
template <typename Encode>
void read_whole(App& app, const CommandCall& call, const Reply& reply, Encode encode) {
    auto file = open_path_for_reading(app, call, "path");
    if (!file) return reply.reject(file.error());
    auto held = std::make_shared<ReadableFile>(std::move(*file));
    spawn_command(call, reply, [held, encode]() -> CommandResult {
        auto bytes = read_open_file(held->fd(), kMaxWholeRead);
        if (!bytes)
            return std::unexpected(file_failure(open_failure_text(held->path()), bytes.error()));
        return encode(std::move(*bytes));
    });
}

std::expected<WriteOptions, CommandError> write_options(const CommandCall& call) {
    const auto append = option_arg<bool>(call, "append", false);
    if (!append) return std::unexpected(append.error());
    const auto create_new = option_arg<bool>(call, "createNew", false);
    if (!create_new) return std::unexpected(create_new.error());
    const auto create = option_arg<bool>(call, "create", true);
    if (!create) return std::unexpected(create.error());
    return WriteOptions{*append, *create, *create_new};
}

CommandResult write_whole(App& app, const CommandCall& call,
                          const std::expected<QByteArray, CommandError>& bytes) {
    if (!bytes) return std::unexpected(bytes.error());
    const auto p = checked(app, call, "path");
    if (!p) return std::unexpected(p.error());
    const auto options = write_options(call);
    if (!options) return std::unexpected(options.error());
    if (auto written = write_file(*p, bytes->toStdString(), *options); !written) {
        return std::unexpected(
            file_failure("failed to write file at path: " + p->path.string() + " with error: ",
                         written.error()));
    }
    return nullptr;
}

// The open flags of a "plugin:fs|open" call.
std::expected<int, CommandError> open_flags(const CommandCall& call) {
    bool append = false, write = false, truncate = false, create_new = false, create = false;
    const std::pair<const char*, bool*> switches[] = {{"append", &append},
                                                      {"write", &write},
                                                      {"truncate", &truncate},
                                                      {"createNew", &create_new},
                                                      {"create", &create}};
    for (const auto& [key, target] : switches) {
        const auto value = option_arg<bool>(call, key, false);
        if (!value) return std::unexpected(value.error());
        *target = *value;
    }
    const bool writes = write || append;
    // No mode is no default: a handle opened read-only by omission would fail every write
    // later with a vague error, so the open itself is refused.
    const auto read = option_arg<bool>(call, "read", false);
    if (!read) return std::unexpected(read.error());
    if (!*read && !writes) {
        return std::unexpected(
            invalid_args_error(call.name, "options", "open for reading, writing or appending"));
    }
    int flags = *read && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (append) flags |= O_APPEND;
    if (truncate) flags |= O_TRUNC;
    if (create_new)
        flags |= O_CREAT | O_EXCL;
    else if (create)
        flags |= O_CREAT;
    return flags;
}

class FsService : public TableService {
public:
    explicit FsService(std::shared_ptr<FileTable> files)
        : TableService("fs"), files_(std::move(files)) {
        add_async("read_file", [](App& a, const CommandCall& c, const Reply& r) {
            read_whole(a, c, r, [&a, window = c.window_label](std::string bytes) -> CommandResult {
                return a.byte_answers().hold(window, QByteArray::fromStdString(bytes));
            });
        });
        add_async("read_text_file", [](App& a, const CommandCall& c, const Reply& r) {
            read_whole(a, c, r, [](std::string bytes) -> CommandResult { return Json(bytes); });
        });
        add("write_file", [](App& a, const CommandCall& c) {
            return write_whole(a, c, decode_base64(c, "data"));
        });
        add("write_text_file", [](App& a, const CommandCall& c) {
            const auto text = arg<std::string>(c, "data");
            if (!text) return CommandResult(std::unexpected(text.error()));
            return write_whole(a, c, QByteArray::fromStdString(*text));
        });
        add("exists", [](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            // A link at the end leads nowhere (a live one is resolved by the check) or was
            // put there since: nothing the page could use is there.
            const auto info = stat_path(*p);
            return Json(info.has_value() && !S_ISLNK(info->stx_mode));
        });
        add("mkdir", [](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            const auto recursive = option_arg<bool>(c, "recursive", false);
            if (!recursive) return std::unexpected(recursive.error());
            const std::string failed = "failed to create directory " + p->path.string() + ": ";
            if (auto deep = check_folder_depth(p->path); !deep)
                return std::unexpected(file_failure(failed, deep.error()));
            if (auto made = make_folder(*p, *recursive); !made)
                return std::unexpected(file_failure(failed, made.error()));
            return Json(nullptr);
        });
        // A link is removed itself: judged where it lies, and never followed, neither at
        // the path nor anywhere below a folder removed with all it holds.
        add("remove", [](App& a, const CommandCall& c) -> CommandResult {
            const auto recursive = option_arg<bool>(c, "recursive", false);
            if (!recursive) return std::unexpected(recursive.error());
            const auto p = checked_going(a, c, "path", *recursive);
            if (!p) return std::unexpected(p.error());
            if (auto removed = remove_path(*p, *recursive); !removed)
                return std::unexpected(
                    file_failure("failed to remove " + p->path.string() + ": ", removed.error()));
            settle_temporary(a, p->path);
            return Json(nullptr);
        });
        // Like remove, a rename moves or replaces a link itself, not what it points at. A
        // folder moves with all it holds: all of that must be granted where it is and where
        // it goes, and nest no deeper there than folders may.
        add("rename", [](App& a, const CommandCall& c) -> CommandResult {
            const auto from = checked_going(a, c, "oldPath", true);
            if (!from) return std::unexpected(from.error());
            const bool folder = is_folder(*from);
            const auto to =
                folder
                    ? checked(
                          a, c, "newPath",
                          {.final_link = FinalLink::keep, .whole_subtree = true, .goes_away = true})
                    : checked_going(a, c, "newPath", false);
            if (!to) return std::unexpected(to.error());
            const std::string failed = "failed to rename " + from->path.string() + ": ";
            if (folder) {
                const auto height = folder_height(*from, kMaxFolderDepth);
                if (!height) return std::unexpected(file_failure(failed, height.error()));
                if (auto deep = check_folder_depth(to->path / nested_levels(*height)); !deep)
                    return std::unexpected(file_failure(failed, deep.error()));
            }
            if (auto flushed = flush_temporary(*from); !flushed)
                return std::unexpected(file_failure(failed, flushed.error()));
            if (auto moved = rename_path(*from, *to); !moved)
                return std::unexpected(file_failure(failed, moved.error()));
            settle_temporary(a, from->path);
            return Json(nullptr);
        });
        add("copy_file", [](App& a, const CommandCall& c) -> CommandResult {
            const auto from = checked(a, c, "fromPath");
            if (!from) return std::unexpected(from.error());
            const auto to = checked(a, c, "toPath");
            if (!to) return std::unexpected(to.error());
            if (auto copied = host::copy_file(*from, *to); !copied)
                return std::unexpected(file_failure(
                    "failed to copy " + from->path.string() + " to " + to->path.string() + ": ",
                    copied.error()));
            return Json(nullptr);
        });
        add("stat", [](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            return stat(*p);
        });
        // A listing shows what lies inside: all of it must be granted.
        add("read_dir", [](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path", {.whole_subtree = true});
            if (!p) return std::unexpected(p.error());
            auto listed = list_folder(*p);
            if (!listed)
                return std::unexpected(file_failure(
                    "failed to read directory " + p->path.string() + ": ", listed.error()));
            return *listed;
        });
        add("truncate", [](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            const auto len = length_arg(c);
            if (!len) return std::unexpected(len.error());
            if (auto cut = truncate_file(*p, static_cast<std::uint64_t>(*len)); !cut)
                return std::unexpected(
                    file_failure("failed to truncate " + p->path.string() + ": ", cut.error()));
            return Json(nullptr);
        });
        add("create", [this](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            return open_file(*p, O_RDWR | O_CREAT | O_TRUNC);
        });
        add("open", [this](App& a, const CommandCall& c) -> CommandResult {
            const auto p = checked(a, c, "path");
            if (!p) return std::unexpected(p.error());
            const auto temporary = option_arg<bool>(c, "temporary", false);
            if (!temporary) return std::unexpected(temporary.error());
            // Only in a folder the page may write into: never beside a granted folder or a
            // missing one, in the folder above it that nothing granted.
            if (*temporary) {
                if (is_folder(*p))
                    return std::unexpected(file_failure(
                        "failed to make a temporary file beside " + p->path.string() + ": ",
                        FileError::os(EISDIR)));
                if (!a.paths().may_hold_temporary(*c.scope, p->path))
                    return std::unexpected(CommandError(
                        ErrorKind::out_of_scope,
                        "forbidden path: " + p->path.parent_path().string() +
                            " (a temporary is made only in a folder the page may write into)"));
                return open_temporary(a, *p);
            }
            const auto flags = open_flags(c);
            if (!flags) return std::unexpected(flags.error());
            return open_file(*p, *flags);
        });
        add("read", [this](App& a, const CommandCall& c) -> CommandResult {
            const auto found = open_rid(c);
            if (!found) return std::unexpected(found.error());
            QFile* file = *found;
            const auto len = arg<std::int64_t>(c, "len");
            if (!len) return std::unexpected(len.error());
            if (*len < 0 || *len > kMaxPiece) {
                return std::unexpected(
                    invalid_args_error(c.name, "len", "a piece is 0 to 4194304 bytes"));
            }
            const QByteArray bytes = file->read(*len);
            if (bytes.isNull() && file->error() != QFile::NoError) {
                return std::unexpected(CommandError(
                    ErrorKind::io, "failed to read: " + file->errorString().toStdString()));
            }
            return a.byte_answers().hold(c.window_label, bytes);
        });
        add("write", [this](App&, const CommandCall& c) -> CommandResult {
            const auto file = open_rid(c);
            if (!file) return std::unexpected(file.error());
            const auto bytes = decode_base64(c, "data");
            if (!bytes) return std::unexpected(bytes.error());
            if (bytes->size() > kMaxPiece) {
                return std::unexpected(
                    invalid_args_error(c.name, "data", "a piece is at most 4194304 bytes"));
            }
            if ((*file)->write(*bytes) != bytes->size()) {
                return std::unexpected(CommandError(
                    ErrorKind::io, "failed to write: " + (*file)->errorString().toStdString()));
            }
            return Json(bytes->size());
        });
        add("ftruncate", [this](App&, const CommandCall& c) -> CommandResult {
            const auto file = open_rid(c);
            if (!file) return std::unexpected(file.error());
            const auto len = length_arg(c);
            if (!len) return std::unexpected(len.error());
            if (!(*file)->resize(*len)) {
                return std::unexpected(CommandError(
                    ErrorKind::io, "failed to truncate: " + (*file)->errorString().toStdString()));
            }
            return Json(nullptr);
        });
        add("read_text_file_lines", [this](App& a, const CommandCall& c) -> CommandResult {
            auto file = open_path_for_reading(a, c, "path");
            if (!file) return std::unexpected(file.error());
            const fs::path p = file->path();
            return adopt(p, file->release(), O_RDONLY);
        });
        add("read_text_file_lines_next", [this](App&, const CommandCall& c) -> CommandResult {
            const auto file = open_rid(c);
            if (!file) return std::unexpected(file.error());
            if ((*file)->atEnd()) return Json(nullptr);
            QByteArray line = (*file)->readLine();
            if (line.endsWith('\n')) line.chop(1);
            if (line.endsWith('\r')) line.chop(1);
            return Json(line.toStdString());
        });
    }

    void on_page_ended(App&) override { files_->close_all(); }

private:
    static CommandResult stat(const GrantedPath& p) {
        const auto info = stat_path(p);
        if (!info)
            return std::unexpected(
                file_failure("failed to get metadata of " + p.path.string() + ": ", info.error()));
        const bool btime = (info->stx_mask & STATX_BTIME) != 0;
        return Json{{"isFile", S_ISREG(info->stx_mode)},
                    {"isDirectory", S_ISDIR(info->stx_mode)},
                    {"isSymlink", S_ISLNK(info->stx_mode)},
                    {"size", info->stx_size},
                    {"mtime", time_ms(info->stx_mtime)},
                    {"atime", time_ms(info->stx_atime)},
                    {"birthtime", btime ? time_ms(info->stx_btime) : Json(nullptr)},
                    {"readonly", !writable(info->stx_mode, info->stx_uid, info->stx_gid)}};
    }

    // A temporary beside `target` for the page to fill and then rename over it (or remove):
    // granted to the page, and noted in the write journal, until it is settled.
    CommandResult open_temporary(App& app, const GrantedPath& target) {
        auto held = open_temporary_beside(target);
        if (!held) {
            return std::unexpected(file_failure(
                "failed to make a temporary file beside " + target.path.string() + ": ",
                held.error()));
        }
        app.paths().grant_temporary(held->path);
        auto rid = adopt(held->path, held->fd, O_RDWR);
        if (!rid) {
            ::unlink(held->path.c_str());
            settle_temporary(app, held->path);
            return rid;
        }
        return Json{{"rid", *rid}, {"path", held->path.string()}};
    }

    // Opens a regular file for the page and answers its resource id.
    CommandResult open_file(const GrantedPath& p, int flags) {
        auto fd = open_regular_file(p, flags);
        if (!fd)
            return std::unexpected(file_failure(
                "failed to open file at path: " + p.path.string() + " with error: ", fd.error()));
        return adopt(p.path, *fd, flags);
    }

    // Hands the open descriptor to the page as a resource.
    CommandResult adopt(const fs::path& p, int fd, int flags) {
        auto failed = [&](ErrorKind kind, const std::string& why) {
            return std::unexpected(CommandError(
                kind, "failed to open file at path: " + p.string() + " with error: " + why));
        };
        const int access = flags & O_ACCMODE;
        QIODevice::OpenMode mode = access == O_RDWR     ? QIODevice::ReadWrite
                                   : access == O_WRONLY ? QIODevice::WriteOnly
                                                        : QIODevice::ReadOnly;
        if (flags & O_APPEND) mode |= QIODevice::Append;
        auto file = std::make_unique<QFile>();
        if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return failed(ErrorKind::io, file->errorString().toStdString());
        }
        const auto rid = files_->add(std::move(file));
        if (!rid) {
            return failed(ErrorKind::busy, "too many open files (at most " +
                                               std::to_string(FileTable::kMaxOpen) +
                                               "); close files that are no longer needed");
        }
        return Json(*rid);
    }

    std::expected<QFile*, CommandError> open_rid(const CommandCall& call) {
        const auto rid = arg<int>(call, "rid");
        if (!rid) return std::unexpected(rid.error());
        QFile* file = files_->get(*rid);
        if (!file) return std::unexpected(invalid_rid_error(*rid));
        return file;
    }

    std::shared_ptr<FileTable> files_;
};

class ResourcesService : public TableService {
public:
    explicit ResourcesService(std::shared_ptr<FileTable> files) : TableService("resources") {
        add("close", [files](App&, const CommandCall& c) -> CommandResult {
            const auto rid = arg<int>(c, "rid");
            if (!rid) return std::unexpected(rid.error());
            if (!files->close(*rid)) return std::unexpected(invalid_rid_error(*rid));
            return Json(nullptr);
        });
    }
};

}  // namespace

FsServices make_fs_services() {
    auto files = std::make_shared<FileTable>();
    return {std::make_unique<FsService>(files), std::make_unique<ResourcesService>(files)};
}

}  // namespace tw::host
