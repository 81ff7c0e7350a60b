// File-system access for the page. Every path is normalised and checked against the
// call's scope before anything is touched; bytes travel as Base64 text, and pieces
// of an open file move at most 4 MiB per call.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <filesystem>
#include <system_error>

#include "file_table.h"
#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;
constexpr qint64 kMaxPiece = 4 * 1024 * 1024;

QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

std::string system_error(const std::error_code& ec) {
    return ec.message();
}

QByteArray decode_base64(const CommandCall& call, std::string_view key) {
    const std::string text = need<std::string>(call, key);
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw CommandError{invalid_args_error(call.name, key, "not valid Base64")};
    return *decoded;
}

std::string encode_base64(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

Json time_ms(const QDateTime& t) {
    return t.isValid() ? Json(t.toMSecsSinceEpoch()) : Json(nullptr);
}

class FsService : public TableService {
public:
    explicit FsService(std::shared_ptr<FileTable> files)
        : TableService("fs"), files_(std::move(files)) {
        add("read_file", [](App& a, const CommandCall& c) {
            return Json(encode_base64(read_all(a, c, "path")));
        });
        add("read_text_file", [](App& a, const CommandCall& c) {
            return Json(read_all(a, c, "path").toStdString());
        });
        add("write_file",
            [](App& a, const CommandCall& c) { return write_all(a, c, decode_base64(c, "data")); });
        add("write_text_file", [](App& a, const CommandCall& c) {
            return write_all(a, c, QByteArray::fromStdString(need<std::string>(c, "data")));
        });
        add("exists", [](App& a, const CommandCall& c) {
            std::error_code ec;
            return Json(fs::exists(checked(a, c, "path"), ec));
        });
        add("mkdir", [](App& a, const CommandCall& c) {
            const fs::path p = checked(a, c, "path");
            std::error_code ec;
            if (option<bool>(c, "recursive", false))
                fs::create_directories(p, ec);
            else
                fs::create_directory(p, ec);
            if (ec)
                throw CommandError{"failed to create directory " + p.string() + ": " +
                                   system_error(ec)};
            return Json(nullptr);
        });
        add("remove", [](App& a, const CommandCall& c) {
            const fs::path p = checked(a, c, "path");
            std::error_code ec;
            if (option<bool>(c, "recursive", false)) {
                fs::remove_all(p, ec);
            } else if (!fs::remove(p, ec) && !ec) {
                ec = std::make_error_code(std::errc::no_such_file_or_directory);
            }
            if (ec) throw CommandError{"failed to remove " + p.string() + ": " + system_error(ec)};
            return Json(nullptr);
        });
        add("rename", [](App& a, const CommandCall& c) {
            const fs::path from = checked(a, c, "oldPath");
            const fs::path to = checked(a, c, "newPath");
            std::error_code ec;
            fs::rename(from, to, ec);
            if (ec)
                throw CommandError{"failed to rename " + from.string() + ": " + system_error(ec)};
            return Json(nullptr);
        });
        add("copy_file", [](App& a, const CommandCall& c) {
            const fs::path from = checked(a, c, "fromPath");
            const fs::path to = checked(a, c, "toPath");
            std::error_code ec;
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (ec) throw CommandError{"failed to copy " + from.string() + ": " + system_error(ec)};
            return Json(nullptr);
        });
        add("stat", [](App& a, const CommandCall& c) { return stat(checked(a, c, "path")); });
        add("read_dir", [](App& a, const CommandCall& c) {
            const fs::path p = checked(a, c, "path");
            std::error_code ec;
            Json out = Json::array();
            for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code e2;
                out.push_back({{"name", it->path().filename().string()},
                               {"isDirectory", it->is_directory(e2)},
                               {"isFile", it->is_regular_file(e2)},
                               {"isSymlink", it->is_symlink(e2)}});
            }
            if (ec)
                throw CommandError{"failed to read directory " + p.string() + ": " +
                                   system_error(ec)};
            return out;
        });
        add("truncate", [](App& a, const CommandCall& c) {
            const fs::path p = checked(a, c, "path");
            std::error_code ec;
            fs::resize_file(p, maybe<std::uint64_t>(c, "len").value_or(0), ec);
            if (ec)
                throw CommandError{"failed to truncate " + p.string() + ": " + system_error(ec)};
            return Json(nullptr);
        });
        add("create", [this](App& a, const CommandCall& c) {
            return Json(
                open_file(checked(a, c, "path"), QIODevice::ReadWrite | QIODevice::Truncate));
        });
        add("open", [this](App& a, const CommandCall& c) {
            const fs::path p = checked(a, c, "path");
            QIODevice::OpenMode mode;
            const bool append = option<bool>(c, "append", false);
            if (option<bool>(c, "read", !option<bool>(c, "write", false) && !append))
                mode |= QIODevice::ReadOnly;
            if (option<bool>(c, "write", false) || append) mode |= QIODevice::WriteOnly;
            if (append) mode |= QIODevice::Append;
            if (option<bool>(c, "truncate", false)) mode |= QIODevice::Truncate;
            if (option<bool>(c, "createNew", false))
                mode |= QIODevice::NewOnly;
            else if (!option<bool>(c, "create", false))
                mode |= QIODevice::ExistingOnly;
            return Json(open_file(p, mode));
        });
        add("read", [this](App&, const CommandCall& c) {
            QFile* file = open_rid(c);
            const auto len = need<std::int64_t>(c, "len");
            if (len < 0 || len > kMaxPiece) {
                throw CommandError{
                    invalid_args_error(c.name, "len", "a piece is 0 to 4194304 bytes")};
            }
            const QByteArray bytes = file->read(len);
            if (bytes.isNull() && file->error() != QFile::NoError) {
                throw CommandError{"failed to read: " + file->errorString().toStdString()};
            }
            return Json{{"data", encode_base64(bytes)}, {"nread", bytes.size()}};
        });
        add("write", [this](App&, const CommandCall& c) {
            QFile* file = open_rid(c);
            const QByteArray bytes = decode_base64(c, "data");
            if (bytes.size() > kMaxPiece) {
                throw CommandError{
                    invalid_args_error(c.name, "data", "a piece is at most 4194304 bytes")};
            }
            if (file->write(bytes) != bytes.size()) {
                throw CommandError{"failed to write: " + file->errorString().toStdString()};
            }
            return Json(bytes.size());
        });
        add("ftruncate", [this](App&, const CommandCall& c) {
            QFile* file = open_rid(c);
            if (!file->resize(maybe<std::int64_t>(c, "len").value_or(0))) {
                throw CommandError{"failed to truncate: " + file->errorString().toStdString()};
            }
            return Json(nullptr);
        });
        add("read_text_file_lines", [this](App& a, const CommandCall& c) {
            return Json(
                open_file(checked(a, c, "path"), QIODevice::ReadOnly | QIODevice::ExistingOnly));
        });
        add("read_text_file_lines_next", [this](App&, const CommandCall& c) {
            QFile* file = open_rid(c);
            if (file->atEnd()) return Json(nullptr);
            QByteArray line = file->readLine();
            if (line.endsWith('\n')) line.chop(1);
            if (line.endsWith('\r')) line.chop(1);
            return Json(line.toStdString());
        });
    }

private:
    static fs::path checked(App& app, const CommandCall& call, std::string_view key) {
        const std::string path = need<std::string>(call, key);
        if (!call.scope) throw CommandError{"forbidden path: " + path};
        auto ok = app.paths().check(*call.scope, path);
        if (!ok) throw CommandError{ok.error()};
        return *ok;
    }

    static QByteArray read_all(App& app, const CommandCall& call, std::string_view key) {
        const fs::path p = checked(app, call, key);
        QFile file(qpath(p));
        if (!file.open(QIODevice::ReadOnly)) {
            throw CommandError{"failed to open file at path: " + p.string() +
                               " with error: " + file.errorString().toStdString()};
        }
        return file.readAll();
    }

    static Json write_all(App& app, const CommandCall& call, const QByteArray& bytes) {
        const fs::path p = checked(app, call, "path");
        QIODevice::OpenMode mode = QIODevice::WriteOnly;
        mode |= option<bool>(call, "append", false) ? QIODevice::Append : QIODevice::Truncate;
        if (option<bool>(call, "createNew", false))
            mode |= QIODevice::NewOnly;
        else if (!option<bool>(call, "create", true))
            mode |= QIODevice::ExistingOnly;
        QFile file(qpath(p));
        if (!file.open(mode) || file.write(bytes) != bytes.size()) {
            throw CommandError{"failed to write file at path: " + p.string() +
                               " with error: " + file.errorString().toStdString()};
        }
        return nullptr;
    }

    static Json stat(const fs::path& p) {
        const QFileInfo info(qpath(p));
        if (!info.exists() && !info.isSymLink()) {
            throw CommandError{"failed to get metadata of " + p.string() +
                               ": No such file or directory"};
        }
        return Json{{"isFile", info.isFile()},
                    {"isDirectory", info.isDir()},
                    {"isSymlink", info.isSymLink()},
                    {"size", info.size()},
                    {"mtime", time_ms(info.lastModified())},
                    {"atime", time_ms(info.lastRead())},
                    {"birthtime", time_ms(info.birthTime())},
                    {"readonly", !info.isWritable()}};
    }

    int open_file(const fs::path& p, QIODevice::OpenMode mode) {
        auto file = std::make_unique<QFile>(qpath(p));
        if (!file->open(mode)) {
            throw CommandError{"failed to open file at path: " + p.string() +
                               " with error: " + file->errorString().toStdString()};
        }
        return files_->add(std::move(file));
    }

    QFile* open_rid(const CommandCall& call) {
        const int rid = need<int>(call, "rid");
        QFile* file = files_->get(rid);
        if (!file) throw CommandError{"resource id " + std::to_string(rid) + " is invalid"};
        return file;
    }

    std::shared_ptr<FileTable> files_;
};

class ResourcesService : public TableService {
public:
    explicit ResourcesService(std::shared_ptr<FileTable> files) : TableService("resources") {
        add("close", [files](App&, const CommandCall& c) {
            const int rid = need<int>(c, "rid");
            if (!files->close(rid))
                throw CommandError{"resource id " + std::to_string(rid) + " is invalid"};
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
