#include "stems_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

#include "host/file_io.h"
#include "host/page_files.h"
#include "host/panic_boundary.h"
#include "host_executor.h"
#include "page_paths.h"
#include "read_turns.h"
#include "stem_engine/location.hpp"
#include "stem_engine/model_commands.hpp"
#include "stem_engine/probe_source.hpp"
#include "stem_engine/qt_http_client.hpp"
#include "stem_engine/separation_commands.hpp"
#include "stem_engine/stem_file.hpp"

namespace tw::app {
namespace {

namespace se = stem_engine;
using host::CommandCall;
using host::Json;
using host::Reply;

using host::CommandError;
using host::ErrorKind;

using Answer = std::expected<Json, CommandError>;
using Body = std::function<Answer(host::App&, const CommandCall&)>;

void answer(const Reply& reply, Answer result) {
    if (result)
        reply.resolve(std::move(*result));
    else
        reply.reject(std::move(result.error()));
}

// The source location of a call as a plain path the page's file scope allows: a
// "file://" URL decoded first (and other URL schemes refused as before), then checked,
// and only a regular file, a folder or a missing path passes. The engine reads what
// HeldSource opened of it, never the name again.
std::expected<std::string, CommandError> checked_source(host::App& app, std::string_view location) {
    const auto plain = se::normalize_source_path(location);
    if (!plain) return std::unexpected(CommandError(ErrorKind::malformed, plain.error()));
    const auto allowed = check_page_path(app, *plain);
    if (!allowed) return std::unexpected(allowed.error());
    std::error_code ec;
    const auto status = std::filesystem::status(*allowed, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        return std::unexpected(CommandError(
            ErrorKind::io, "Source file '" + allowed->string() + "' is not a regular file"));
    }
    return allowed->string();
}

// A source the engine reads by name: the checked file, opened beneath its granted folder, and a
// name for that open file in a folder of the program's own (a link to the descriptor, named as
// the source is, for decoders that go by the extension). The engine reads the file that was
// checked, whatever the page's folder holds by then; a folder or a missing path reads as
// nothing there, and the engine answers for it as it would.
class HeldSource {
public:
    static std::expected<HeldSource, CommandError> hold(host::App& app, std::string_view location) {
        auto checked = checked_source(app, location);
        if (!checked) return std::unexpected(checked.error());
        HeldSource held(*checked);
        const auto granted = app.paths().check_granted(host::page_file_scope(app), *checked);
        if (!granted) return std::unexpected(granted.error());
        const auto failed = [&](ErrorKind kind, const std::string& why) {
            return std::unexpected(
                CommandError(kind, "Source file '" + *checked + "' cannot be read: " + why));
        };
        const auto info = host::stat_path(*granted);
        if (!info && info.error().code != ENOENT)
            return failed(host::file_error_kind(info.error()), info.error().text);
        const bool regular = info && S_ISREG(info->stx_mode);
        if (regular) {
            auto fd = host::open_regular_file(*granted, O_RDONLY);
            if (!fd) return failed(host::file_error_kind(fd.error()), fd.error().text);
            held.fd_ = *fd;
        }
        const std::filesystem::path own = app.paths().folders().app_cache / "reading";
        std::error_code ec;
        std::filesystem::create_directories(own, ec);
        const std::string pattern = (own / "source-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (ec || !::mkdtemp(name.data())) return failed(ErrorKind::io, "no room to hold it");
        held.folder_ = name.data();
        // A folder or a missing file is read as nothing there: never by its name again.
        const std::filesystem::path link =
            held.folder_ / std::filesystem::path(*checked).filename();
        const std::string open_file =
            "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held.fd_);
        if (regular && ::symlink(open_file.c_str(), link.c_str()) != 0)
            return failed(ErrorKind::io, "no room to hold it");
        held.read_path_ = link.string();
        return held;
    }
    HeldSource(HeldSource&& other) noexcept
        : path_(std::move(other.path_)),
          read_path_(std::move(other.read_path_)),
          folder_(std::move(other.folder_)),
          fd_(std::exchange(other.fd_, -1)) {
        other.folder_.clear();
    }
    HeldSource(const HeldSource&) = delete;
    ~HeldSource() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& path() const { return path_; }
    // Where the engine reads the bytes (nothing there for a folder or a missing path).
    const std::string& read_path() const { return read_path_; }

private:
    explicit HeldSource(std::string path) : path_(std::move(path)) {}
    std::string path_;
    std::string read_path_;
    std::filesystem::path folder_;
    int fd_ = -1;
};

// A split's arguments, with its source held until the split ends.
struct HeldArgs {
    se::SeparateArgs args;
    HeldSource source;
};

std::expected<HeldArgs, CommandError> separate_args(host::App& app, const CommandCall& call) {
    auto location = host::arg<std::string>(call, "sourcePath");
    if (!location) return std::unexpected(location.error());
    auto job = host::arg<std::string>(call, "jobId");
    if (!job) return std::unexpected(job.error());
    auto threads = host::optional_arg<std::uint64_t>(call, "threads");
    if (!threads) return std::unexpected(threads.error());
    auto model = host::optional_arg<std::string>(call, "model");
    if (!model) return std::unexpected(model.error());
    auto start = host::optional_arg<double>(call, "startSeconds");
    if (!start) return std::unexpected(start.error());
    auto end = host::optional_arg<double>(call, "endSeconds");
    if (!end) return std::unexpected(end.error());
    auto source = HeldSource::hold(app, *location);
    if (!source) return std::unexpected(source.error());
    return HeldArgs{
        se::SeparateArgs{source->path(), *job, *threads, *model, *start, *end, source->read_path()},
        std::move(*source)};
}

// The stem engine could not be set up (its folders are unknown on this computer).
CommandError engine_missing(std::string text) {
    return {ErrorKind::unavailable, std::move(text)};
}

Answer separate(host::App& app, const CommandCall& call) {
    auto args = separate_args(app, call);
    if (!args) return std::unexpected(args.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    se::SeparationContext context;
    auto result = se::stems_separate(*engine, stems_runtime(), args->args, context);
    if (!result) return std::unexpected(separation_failure(std::move(result.error())));
    return *result;
}

Answer prepare_source(host::App& app, const CommandCall& call) {
    const auto location = host::arg<std::string>(call, "sourcePath");
    if (!location) return std::unexpected(location.error());
    auto source = HeldSource::hold(app, *location);
    if (!source) return std::unexpected(source.error());
    auto probed = se::spawn_blocking_task<std::expected<se::ProbedSource, std::string>>(
                      host_executor(),
                      [location = source->path(), read = source->read_path()] {
                          return se::probe_source(location, read);
                      })
                      .wait();
    if (!probed)
        return std::unexpected(
            CommandError(ErrorKind::failed,
                         se::task_failure_text("Source probe task failed: ", probed.error())));
    if (!*probed) return std::unexpected(CommandError(ErrorKind::failed, probed->error()));
    return se::prepared_source_json(**probed);
}

// A pack command's refusal keeps the kind the stem service named; the page reads it to
// tell refusals apart (for its figures of why imports fail) and shows the text unchanged.
// A file that is no pack is `not_found` (no pack in it), a damaged pack `malformed`, too
// little free space `too_large`, a download stopped on request `cancelled`.
ErrorKind model_error_kind(se::ModelErrorKind kind) {
    switch (kind) {
        case se::ModelErrorKind::failed:
            return ErrorKind::failed;
        case se::ModelErrorKind::busy:
            return ErrorKind::busy;
        case se::ModelErrorKind::io:
            return ErrorKind::io;
        case se::ModelErrorKind::not_a_pack:
            return ErrorKind::not_found;
        case se::ModelErrorKind::damaged:
            return ErrorKind::malformed;
        case se::ModelErrorKind::no_space:
            return ErrorKind::too_large;
        case se::ModelErrorKind::cancelled:
            return ErrorKind::cancelled;
    }
    return ErrorKind::failed;
}

Answer from_model_command(se::ModelCommandResult result) {
    if (!result)
        return std::unexpected(
            CommandError(model_error_kind(result.error().kind), std::move(result.error().text)));
    return std::move(*result);
}

Answer model_status(host::App& app, const CommandCall&) {
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    return from_model_command(se::stems_model_status(*engine, host_executor()));
}

Answer import_model(host::App& app, const CommandCall& call) {
    const auto location = host::arg<std::string>(call, "sourcePath");
    if (!location) return std::unexpected(location.error());
    // The pack is copied from the file that was checked; its answers never name the path.
    auto source = HeldSource::hold(app, *location);
    if (!source) return std::unexpected(source.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    return from_model_command(
        se::stems_import_model(*engine, host_executor(), source->read_path()));
}

Answer delete_model(host::App& app, const CommandCall& call) {
    auto model = host::arg<std::string>(call, "model");
    if (!model) return std::unexpected(model.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    return from_model_command(se::stems_delete_model(*engine, host_executor(), *model));
}

Answer download_model(host::App& app, const CommandCall& call) {
    auto model = host::arg<std::string>(call, "model");
    if (!model) return std::unexpected(model.error());
    auto download_id = host::arg<std::string>(call, "downloadId");
    if (!download_id) return std::unexpected(download_id.error());
    auto raw = host::arg<Json>(call, "acceptance");
    if (!raw) return std::unexpected(raw.error());
    auto acceptance = se::parse_acceptance(*raw);
    if (!acceptance)
        return std::unexpected(
            host::invalid_args_error(call.name, "acceptance", acceptance.error()));
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    se::QtHttpClient http;
    return from_model_command(
        se::stems_download_model(*engine, *model, *acceptance, *download_id, http));
}

// Inline commands: they hold the engine's locks only briefly.
Answer cancel(host::App& app, const CommandCall& call) {
    auto job = host::arg<std::string>(call, "jobId");
    if (!job) return std::unexpected(job.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    // Only a job id the engine cannot name is refused; an unknown job is cancelled ahead.
    if (auto done = se::stems_cancel(*engine, *job); !done)
        return std::unexpected(CommandError(ErrorKind::malformed, done.error()));
    return Json(nullptr);
}

Answer clear_job(host::App& app, const CommandCall& call) {
    auto job = host::arg<std::string>(call, "jobId");
    if (!job) return std::unexpected(job.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    if (auto done = se::stems_clear_job(*engine, *job); !done)
        return std::unexpected(CommandError(ErrorKind::failed, done.error()));
    return Json(nullptr);
}

Answer cancel_model_download(host::App& app, const CommandCall& call) {
    auto id = host::arg<std::string>(call, "downloadId");
    if (!id) return std::unexpected(id.error());
    auto engine = ensure_stem_engine(app);
    if (!engine) return std::unexpected(engine_missing(engine.error()));
    se::stems_cancel_model_download(*engine, *id);
    return Json(nullptr);
}

// A stem file the page may read (its file scope decides, as for every read), open for
// reading; the descriptor closes with the value.
class OpenStem {
public:
    static std::expected<OpenStem, CommandError> open(host::App& app, const CommandCall& call) {
        const auto path = host::arg<std::string>(call, "path");
        if (!path) return std::unexpected(path.error());
        const auto scope = host::page_file_scope(app);
        auto file = host::open_for_reading(app, &scope, *path, host::page_file_open_failure);
        if (!file) return std::unexpected(file.error());
        return OpenStem(std::move(*file), *path);
    }
    int fd() const { return file_.fd(); }
    // A read of the open file that failed (the system's text).
    CommandError failed(const std::string& why) const {
        return {ErrorKind::io, host::page_file_read_failure(path_, why)};
    }

private:
    OpenStem(host::ReadableFile file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}
    host::ReadableFile file_;
    std::string path_;
};

// The stem's layout and its thumbnail's peak columns, read from the file in blocks: the
// page gets a few kilobytes however long the stem is.
Answer stem_peaks(host::App& app, const CommandCall& call) {
    const auto columns = host::arg<std::uint64_t>(call, "columns");
    if (!columns) return std::unexpected(columns.error());
    if (*columns > se::kMaxPeakColumns)
        return std::unexpected(host::invalid_args_error(
            call.name, "columns", "at most " + std::to_string(se::kMaxPeakColumns)));
    auto stem = OpenStem::open(app, call);
    if (!stem) return std::unexpected(stem.error());
    const auto turn = peak_read_turns().take();
    auto layout = se::read_stem_layout(stem->fd());
    if (!layout) return std::unexpected(stem->failed(layout.error()));
    auto peaks = se::stem_peaks(stem->fd(), *layout, std::size_t(*columns));
    if (!peaks) return std::unexpected(stem->failed(peaks.error()));
    return se::stem_overview_json(*layout, *peaks);
}

// A piece of a stem file as a byte answer the page fetches, so the page plays and copies a
// stem a piece at a time.
Answer read_stem(host::App& app, const CommandCall& call) {
    const auto offset = host::arg<std::uint64_t>(call, "offset");
    if (!offset) return std::unexpected(offset.error());
    const auto length = host::arg<std::uint64_t>(call, "length");
    if (!length) return std::unexpected(length.error());
    if (*length > se::kMaxStemPiece)
        return std::unexpected(host::invalid_args_error(
            call.name, "length", "at most " + std::to_string(se::kMaxStemPiece)));
    auto stem = OpenStem::open(app, call);
    if (!stem) return std::unexpected(stem.error());
    auto bytes = se::read_stem_piece(stem->fd(), *offset, *length);
    if (!bytes) return std::unexpected(stem->failed(bytes.error()));
    return app.byte_answers().hold(call.window_label, QByteArray::fromStdString(*bytes));
}

struct Command {
    Body body;
    bool task;  // false: inline on the calling (main) thread
};

const std::unordered_map<std::string_view, Command>& commands() {
    static const std::unordered_map<std::string_view, Command> table{
        {"stems_separate", {separate, true}},
        {"stems_prepare_source", {prepare_source, true}},
        {"stems_download_model", {download_model, true}},
        {"stems_delete_model", {delete_model, true}},
        {"stems_import_model", {import_model, true}},
        {"stems_model_status", {model_status, true}},
        {"stems_cancel", {cancel, false}},
        {"stems_clear_job", {clear_job, false}},
        {"stems_cancel_model_download", {cancel_model_download, false}},
        {"stems_stem_peaks", {stem_peaks, true}},
        {"stems_read_stem", {read_stem, true}},
    };
    return table;
}

}  // namespace

// The page's kind for each kind of job refusal, decided by the kind the engine named where
// the refusal happened; the text is passed on as it is. A stopped job is `cancelled` and one
// refused while another runs `busy`: the page ends those jobs without an error. A job
// without any installed pack is `not_found`: the page offers to install one. Audio longer
// than can be split at once is `too_large`: trying the same audio again fails the same way.
// The engine's own refusals: an argument outside its limits is `malformed`, a stem file it
// could not write `io`, an exception of no known type `internal`; a weight file that does not
// load, and an input not read or an exception (the engine gives both one status), `failed`.
CommandError separation_failure(se::JobError error) {
    const ErrorKind kind = [&] {
        switch (error.kind) {
            case se::JobErrorKind::failed:
                return ErrorKind::failed;
            case se::JobErrorKind::too_long:
                return ErrorKind::too_large;
            case se::JobErrorKind::cancelled:
                return ErrorKind::cancelled;
            case se::JobErrorKind::busy:
                return ErrorKind::busy;
            case se::JobErrorKind::no_pack:
                return ErrorKind::not_found;
            case se::JobErrorKind::engine_arguments:
                return ErrorKind::malformed;
            case se::JobErrorKind::model_load:
            case se::JobErrorKind::engine_input:
                return ErrorKind::failed;
            case se::JobErrorKind::engine_output:
                return ErrorKind::io;
            case se::JobErrorKind::engine_unknown:
                return ErrorKind::internal;
        }
        return ErrorKind::failed;
    }();
    return {kind, std::move(error.text)};
}

bool is_stems_command(std::string_view name) {
    return commands().contains(name);
}

std::vector<std::string_view> stems_command_names() {
    std::vector<std::string_view> names;
    for (const auto& [name, command] : commands()) names.push_back(name);
    return names;
}

void dispatch_stems_command(host::App& app, const CommandCall& call, const Reply& reply) {
    const Command& command = commands().at(call.name);
    if (!command.task) return answer(reply, command.body(app, call));
    auto run = [&app, call, reply, body = command.body] {
        try {
            answer(reply, body(app, call));
        } catch (...) {
            // What escapes a command is a defect (a catalogue that does not parse, a
            // broken invariant): recorded as a panic, in the panic log and the session
            // log, and answered as the call's error so the page is not left waiting.
            reply.reject(ErrorKind::internal,
                         "Stems command failed: " +
                             host::report_current_exception(std::source_location::current()));
        }
    };
    if (!host_executor().spawn(std::move(run)))
        reply.reject(ErrorKind::unavailable, "Stems command failed: the runtime refused the task");
}

}  // namespace tw::app
