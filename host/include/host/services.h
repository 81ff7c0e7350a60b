#pragma once
// The host's standard services, each answering "plugin:<name>|<command>". The page's
// view of them is written down in docs/host-contract.md.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/logging.h"
#include "host/service.h"

namespace tw::host {

// Application information: name, version, identifier, the host framework's version.
std::unique_ptr<HostService> make_app_service();

// The page's log lines into the host's log file.
std::unique_ptr<HostService> make_log_service(std::shared_ptr<FileLogger> logger);

// Files under the scopes, and "resources|close" for the files the page holds open.
struct FsServices {
    std::unique_ptr<HostService> fs;
    std::unique_ptr<HostService> resources;
};
FsServices make_fs_services();

std::unique_ptr<HostService> make_path_service();
std::unique_ptr<HostService> make_os_service();
std::unique_ptr<HostService> make_process_service();
std::unique_ptr<HostService> make_opener_service();
std::unique_ptr<HostService> make_dialog_service();
std::unique_ptr<HostService> make_notification_service();
std::unique_ptr<HostService> make_window_service();
std::unique_ptr<HostService> make_http_service();
// Key-value store files, kept in the application's data folder.
std::unique_ptr<HostService> make_store_service(std::filesystem::path folder);
// Saves the window's size, position and frame state at exit, restores them at start.
std::unique_ptr<HostService> make_window_state_service(std::filesystem::path state_file);
// The page's few secrets (the sharing-service token) in the system's credential store,
// filed under `store_name`; no plain-file fallback.
std::unique_ptr<HostService> make_credential_service(std::string store_name);
// The page's Web MIDI: native ports and the injected script.
std::unique_ptr<HostService> make_midi_service();

// A named plugin without commands, holding its place in the service list.
std::unique_ptr<HostService> make_empty_plugin(std::string name);

}  // namespace tw::host
