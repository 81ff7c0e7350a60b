#include "dispatcher.h"

#include <QMenu>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "../stems/stems_commands.h"
#include "../tray_icon/tray.h"
#include "audio_files.h"
#include "microphone_settings.h"
#include "panic_log.h"

namespace tw::app {
namespace {

using host::App;
using host::CommandCall;
using host::Json;
using host::Reply;
using Handler = void (*)(App&, const CommandCall&, const Reply&);

// Reads a required argument or rejects the call with the host's argument error.
template <typename T>
std::optional<T> need(const CommandCall& call, std::string_view key, const Reply& reply) {
    auto value = host::arg<T>(call, key);
    if (!value) {
        reply.reject(value.error());
        return std::nullopt;
    }
    return std::move(*value);
}

void process_file(App&, const CommandCall& call, const Reply& reply) {
    const auto path = need<std::string>(call, "filepath", reply);
    if (!path) return;
    std::printf("Processing file: %s\n", path->c_str());
    std::fflush(stdout);
    reply.resolve("Hello from native!");
}

// The system's error text on failure.
std::expected<void, std::string> read_whole_file(const std::string& path,
                                                 std::vector<std::uint8_t>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::unexpected(std::string(std::strerror(errno)));
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error) return std::unexpected(std::string(std::strerror(error)));
    return {};
}

void read_file_bytes(App& app, const CommandCall& call, const Reply& reply) {
    const auto path = need<std::string>(call, "path", reply);
    if (!path) return;
    // The page may read only what its file scope allows.
    const host::CommandScope fs_scope{app.context().permissions.global_scopes.at("fs").allow, {}};
    if (auto allowed = app.paths().check(fs_scope, *path); !allowed)
        return reply.reject(allowed.error());
    std::vector<std::uint8_t> bytes;
    if (auto read = read_whole_file(*path, bytes); !read) {
        return reply.reject("Failed to read file '" + *path + "': " + read.error());
    }
    reply.resolve(Json(bytes));
}

void tray_update_lang(App& app, const CommandCall& call, const Reply& reply) {
    const auto lang = need<std::string>(call, "lang", reply);
    if (!lang) return;
    if (QSystemTrayIcon* tray = tray_icon()) {
        auto menu = build_tray_menu(app, *lang);
        QMenu* old = tray->contextMenu();
        tray->setContextMenu(menu ? menu->release() : nullptr);
        delete old;
    }
    reply.resolve(nullptr);
}

void read_native_panics(App&, const CommandCall&, const Reply& reply) {
    auto path = panic_log_path();
    if (!path) return reply.reject(path.error());
    auto records = read_panic_records(*path);
    if (!records) return reply.reject(records.error());
    reply.resolve(*records);
}

void clear_native_panics(App&, const CommandCall&, const Reply& reply) {
    auto path = panic_log_path();
    if (!path) return reply.reject(path.error());
    if (auto cleared = clear_panic_records(*path); !cleared) return reply.reject(cleared.error());
    reply.resolve(nullptr);
}

void open_microphone_settings(App&, const CommandCall&, const Reply& reply) {
    if (auto opened = host::platform::open_microphone_settings(); !opened) {
        return reply.reject("Failed to open microphone settings: " + opened.error());
    }
    reply.resolve(nullptr);
}

void audio_files_from_paths(App&, const CommandCall& call, const Reply& reply) {
    const auto paths = need<std::vector<std::string>>(call, "paths", reply);
    if (!paths) return;
    auto files = get_audio_files_from_paths(*paths);
    if (!files) return reply.reject(files.error());
    reply.resolve(*files);
}

// The start-up reports are acknowledged only: nothing is stored or logged.
void report_startup_phase(App&, const CommandCall& call, const Reply& reply) {
    if (need<std::string>(call, "phase", reply)) reply.resolve(nullptr);
}

void acknowledge(App&, const CommandCall&, const Reply& reply) {
    reply.resolve(nullptr);
}

// This build keeps no native recovery report.
void take_recovery_report(App&, const CommandCall&, const Reply& reply) {
    reply.resolve(nullptr);
}

const std::unordered_map<std::string_view, Handler>& command_table() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"process_file", process_file},
        {"read_file_bytes", read_file_bytes},
        {"tray_update_lang", tray_update_lang},
        {"read_native_panics", read_native_panics},
        {"clear_native_panics", clear_native_panics},
        {"open_microphone_settings", open_microphone_settings},
        {"get_audio_files_from_paths", audio_files_from_paths},
        {"report_startup_phase", report_startup_phase},
        {"report_startup_hazards_settled", acknowledge},
        {"take_recovery_report", take_recovery_report},
    };
    return table;
}

}  // namespace

bool dispatch_command(App& app, const CommandCall& call, const Reply& reply) {
    if (is_stems_command(call.name)) {
        dispatch_stems_command(app, call, reply);
        return true;
    }
    const auto& table = command_table();
    const auto it = table.find(call.name);
    if (it == table.end()) return false;
    it->second(app, call, reply);
    return true;
}

}  // namespace tw::app
