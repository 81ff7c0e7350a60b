#include "dispatcher.h"

#include <QByteArray>
#include <QMenu>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "../stems/stems_commands.h"
#include "../tray_icon/tray.h"
#include "audio_files.h"
#include "host/file_io.h"
#include "host/page_files.h"
#include "host/panic_boundary.h"
#include "host/write_journal.h"
#include "microphone_settings.h"
#include "page_paths.h"
#include "panic_log.h"

namespace tw::app {
namespace {

using host::App;
using host::arg;
using host::CommandCall;
using host::CommandResult;
using host::Json;
using host::Reply;

// The answer is a byte answer the page fetches (host/byte_answers.h), as every other read
// of the host answers bytes. Larger files are read through the file-system service.
constexpr std::uint64_t kMaxByteArrayRead = 4 * 1024 * 1024;

CommandResult process_file(App&, const CommandCall& call) {
    const auto path = arg<std::string>(call, "filepath");
    if (!path) return std::unexpected(path.error());
    std::printf("Processing file: %s\n", path->c_str());
    std::fflush(stdout);
    return Json("Hello from native!");
}

CommandResult read_file_bytes(App& app, const CommandCall& call) {
    const auto path = arg<std::string>(call, "path");
    if (!path) return std::unexpected(path.error());
    // The page may read only what its file scope allows, and what is read is the file
    // that was checked, opened beneath its granted folder.
    const auto scope = host::page_file_scope(app);
    const auto file = host::open_for_reading(app, &scope, *path, host::page_file_open_failure);
    if (!file) return std::unexpected(file.error());
    auto bytes = host::read_open_file(file->fd(), kMaxByteArrayRead);
    if (!bytes) {
        std::string why = bytes.error().text;
        const host::ErrorKind kind = host::file_error_kind(bytes.error());
        if (kind == host::ErrorKind::too_large)
            why += " (at most " + std::to_string(kMaxByteArrayRead) +
                   " bytes; read larger files in pieces through the file-system service)";
        return std::unexpected(host::CommandError(kind, host::page_file_read_failure(*path, why)));
    }
    return app.byte_answers().hold(call.window_label, QByteArray::fromStdString(*bytes));
}

CommandResult tray_update_lang(App& app, const CommandCall& call) {
    const auto lang = arg<std::string>(call, "lang");
    if (!lang) return std::unexpected(lang.error());
    if (QSystemTrayIcon* tray = tray_icon()) {
        auto menu = build_tray_menu(app, *lang);
        QMenu* old = tray->contextMenu();
        tray->setContextMenu(menu ? menu->release() : nullptr);
        delete old;
    }
    return Json(nullptr);
}

// The panic log's place: without the user's data folder there is none.
std::expected<std::filesystem::path, host::CommandError> panic_log() {
    auto path = panic_log_path();
    if (!path)
        return std::unexpected(host::CommandError(host::ErrorKind::unavailable, path.error()));
    return *path;
}

CommandResult read_native_panics(App&, const CommandCall&) {
    auto path = panic_log();
    if (!path) return std::unexpected(path.error());
    auto records = read_panic_records(*path, this_run());
    if (!records) return std::unexpected(host::CommandError(host::ErrorKind::io, records.error()));
    return *records;
}

CommandResult clear_native_panics(App&, const CommandCall&) {
    auto path = panic_log();
    if (!path) return std::unexpected(path.error());
    if (auto cleared = clear_panic_records(*path, this_run()); !cleared)
        return std::unexpected(host::CommandError(host::ErrorKind::io, cleared.error()));
    return Json(nullptr);
}

CommandResult open_microphone_settings(App&, const CommandCall&) {
    if (auto opened = host::platform::open_microphone_settings(); !opened) {
        return std::unexpected(host::CommandError(
            host::ErrorKind::unavailable, "Failed to open microphone settings: " + opened.error()));
    }
    return Json(nullptr);
}

CommandResult audio_files_from_paths(App& app, const CommandCall& call) {
    const auto paths = arg<std::vector<std::string>>(call, "paths");
    if (!paths) return std::unexpected(paths.error());
    // A folder is walked whole: all below it must be granted.
    auto files = get_audio_files_from_paths(*paths, [&app](std::string_view path) {
        auto allowed = check_page_path(app, path);
        std::error_code ec;
        if (allowed && std::filesystem::is_directory(*allowed, ec))
            return check_page_path(app, path, {.whole_subtree = true});
        return allowed;
    });
    if (!files) return std::unexpected(files.error());
    return Json(*files);
}

// The start-up reports are acknowledged only: nothing is stored or logged.
CommandResult report_startup_phase(App&, const CommandCall& call) {
    if (const auto phase = arg<std::string>(call, "phase"); !phase)
        return std::unexpected(phase.error());
    return Json(nullptr);
}

CommandResult acknowledge(App&, const CommandCall&) {
    return Json(nullptr);
}

// The writes the start-up sweep found cut short by the end of the last run, once.
CommandResult take_interrupted_writes(App&, const CommandCall&) {
    Json out = Json::array();
    for (const host::InterruptedWrite& write : host::take_interrupted_writes()) {
        out.push_back({{"target", write.target},
                       {"temporary", write.temporary},
                       {"bytes", write.bytes},
                       {"targetExists", write.target_exists}});
    }
    return out;
}

// The ends of the page's process this run, once: the page loaded again says what happened.
CommandResult take_page_restarts(App& app, const CommandCall&) {
    Json out = Json::array();
    for (const host::PageEnd& end : app.take_page_ends()) {
        out.push_back({{"window", end.window},
                       {"status", end.status},
                       {"exitCode", end.exit_code},
                       {"at", end.at_ms},
                       {"reloaded", end.reloaded}});
    }
    return out;
}

// Why this run keeps no write journal, for the user, once; null when it keeps one.
CommandResult take_write_journal_refusal(App&, const CommandCall&) {
    std::string refusal = host::take_journal_refusal();
    return refusal.empty() ? Json(nullptr) : Json(std::move(refusal));
}

// This build keeps no native recovery report.
CommandResult take_recovery_report(App&, const CommandCall&) {
    return Json(nullptr);
}

enum class Runs { Inline, OffMainThread };

struct Command {
    CommandResult (*body)(App&, const CommandCall&);
    // File work runs on a worker thread, so a slow disk or a huge folder never stops
    // the window from answering.
    Runs runs = Runs::Inline;
};

const std::unordered_map<std::string_view, Command>& command_table() {
    static const std::unordered_map<std::string_view, Command> table{
        {"process_file", {process_file}},
        {"read_file_bytes", {read_file_bytes, Runs::OffMainThread}},
        {"tray_update_lang", {tray_update_lang}},
        {"read_native_panics", {read_native_panics}},
        {"clear_native_panics", {clear_native_panics}},
        {"open_microphone_settings", {open_microphone_settings}},
        {"get_audio_files_from_paths", {audio_files_from_paths, Runs::OffMainThread}},
        {"report_startup_phase", {report_startup_phase}},
        {"report_startup_hazards_settled", {acknowledge}},
        {"take_recovery_report", {take_recovery_report}},
        {"take_interrupted_writes", {take_interrupted_writes}},
        {"take_page_restarts", {take_page_restarts}},
        {"take_write_journal_refusal", {take_write_journal_refusal}},
    };
    return table;
}

}  // namespace

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names = stems_command_names();
    for (const auto& [name, command] : command_table()) names.push_back(name);
    return names;
}

bool dispatch_command(App& app, const CommandCall& call, const Reply& reply) {
    if (is_stems_command(call.name)) {
        dispatch_stems_command(app, call, reply);
        return true;
    }
    const auto& table = command_table();
    const auto it = table.find(call.name);
    if (it == table.end()) return false;
    const Command command = it->second;
    if (command.runs == Runs::Inline) {
        reply.send(command.body(app, call));
    } else {
        host::spawn_command(call, reply, [&app, call, command] { return command.body(app, call); });
    }
    return true;
}

}  // namespace tw::app
