// The program's host services and the names of the events it sends.
#include "program_services.h"

#include "../stems/app_engine.h"
#include "../tray_icon/tray.h"
#include "host/deep_link.h"
#include "host/midi_bridge.h"
#include "host/services.h"
#include "second_instance.h"
#include "share/share_plugin.h"
#include "stem_engine/events.hpp"

namespace tw::app {

// The order of the push_back calls is the order in which run() hands the services to the host
// builder. The returned vector owns each service until run() moves it out, and logger and
// launch_args are taken by value so that they can be moved into theirs.
std::vector<std::unique_ptr<host::HostService>> program_services(
    const host::BaseFolders& folders, std::shared_ptr<host::FileLogger> logger,
    std::vector<std::string> launch_args) {
    // One call makes two services, which go into the list at different places, so this value has
    // to last until files.resources is moved out further down.
    host::FsServices files = host::make_fs_services();
    std::vector<std::unique_ptr<host::HostService>> services;
    // An entry with a name only: run() does the single-instance work itself, through
    // SingleInstanceGuard, before this list is built.
    services.push_back(host::make_empty_plugin("single-instance"));
    services.push_back(host::make_log_service(std::move(logger)));
    services.push_back(host::make_opener_service());
    services.push_back(host::make_store_service(folders.app_data));
    services.push_back(host::make_process_service());
    services.push_back(host::make_dialog_service());
    services.push_back(host::make_os_service());
    services.push_back(host::make_notification_service());
    services.push_back(std::move(files.fs));
    services.push_back(host::make_http_service());
    services.push_back(host::make_credential_service("studio.velloran.tamblewick"));
    // launch_args is moved from here and must not be read below. For later launches, run() finds
    // this service by its type and calls on_new_launch.
    services.push_back(std::make_unique<host::DeepLinkService>(
        std::vector<std::string>{"tamblewick"}, std::move(launch_args)));
    services.push_back(share::init_share_plugin());
    // The stems work goes through the program's own "stems_" commands; the plugin stops what
    // an ended page had running.
    services.push_back(make_stems_plugin());
    services.push_back(host::make_midi_service());
    services.push_back(host::make_window_state_service(folders.app / ".window-state.json"));
    services.push_back(std::move(files.resources));
    services.push_back(host::make_path_service());
    services.push_back(host::make_window_service());
    services.push_back(host::make_app_service());
    return services;
}

std::vector<std::string_view> program_events() {
    return {kNewInstanceEvent,
            host::kNewUrlEvent,
            kTrayMenuEvent,
            kTrayClickEvent,
            host::kMidiPortsEvent,
            host::kMidiMessageEvent,
            stem_engine::kProgressEvent,
            stem_engine::kDownloadProgressEvent};
}

}  // namespace tw::app
