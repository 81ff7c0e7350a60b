// The MIDI port bridge as a service: the page's port operations, the port list sent
// when a page connects and whenever it changes, incoming messages as events.
// TAMBLEWICK_MIDI_BACKEND selects "loopback" (test ports) or "silent" (ports are
// never announced, so the page's Web MIDI cannot start); otherwise the system's ports.

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "host/midi_bridge.h"
#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

// Connects page commands to a MidiBridge and passes the bridge's events back to the app. Commands
// are registered on construction, but the bridge exists only once on_ready has run; until then a
// well-formed command is answered with not_ready. From then on a repeating timer has the bridge
// refresh its ports, and each page that becomes ready triggers a refresh as well.
constexpr int kPollMs = 1000;

std::string backend_choice() {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv("TAMBLEWICK_MIDI_BACKEND");
    return value ? value : "";
}

// Every value must be a byte; nothing is narrowed silently.
std::expected<MidiBytes, CommandError> midi_bytes(const CommandCall& call) {
    const auto data = arg<Json>(call, "data");
    if (!data) return std::unexpected(data.error());
    if (!data->is_array() || data->empty() || data->size() > (1u << 20)) {
        return std::unexpected(
            invalid_args_error(call.name, "data", "expected 1 to 1048576 byte values"));
    }
    MidiBytes out;
    out.reserve(data->size());
    for (const Json& v : *data) {
        // The JSON type is tested before the value is read: 144 passes, while -1, 144.0 and "144"
        // are refused rather than converted.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) {
            return std::unexpected(
                invalid_args_error(call.name, "data", "values must be 0 to 255"));
        }
        out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
    }
    return out;
}

class MidiService : public TableService {
public:
    MidiService() : TableService("midi"), silent_(backend_choice() == "silent") {
        using Change = std::expected<void, CommandError> (MidiBridge::*)(const std::string&);
        // The four port operations share one signature, so a table of member pointers lets a
        // single handler body serve them all.
        const std::pair<const char*, Change> changes[] = {
            {"open_input", &MidiBridge::open_input},
            {"close_input", &MidiBridge::close_input},
            {"open_output", &MidiBridge::open_output},
            {"close_output", &MidiBridge::close_output},
        };
        for (const auto& [name, change] : changes) {
            // The member pointer is captured by value because the table is gone once the
            // constructor returns, while the handler lives on.
            add(name, [this, change](App&, const CommandCall& c) -> CommandResult {
                const auto id = arg<std::string>(c, "id");
                if (!id) return std::unexpected(id.error());
                if (!bridge_) return std::unexpected(not_ready());
                return done(((*bridge_).*change)(*id));
            });
        }
        add("output_send", [this](App&, const CommandCall& c) -> CommandResult {
            const auto id = arg<std::string>(c, "id");
            if (!id) return std::unexpected(id.error());
            const auto bytes = midi_bytes(c);
            if (!bytes) return std::unexpected(bytes.error());
            const auto timestamp = optional_arg<double>(c, "timestamp");
            if (!timestamp) return std::unexpected(timestamp.error());
            if (!bridge_) return std::unexpected(not_ready());
            return done(bridge_->send(*id, *bytes, *timestamp));
        });
    }

    void on_ready(App& app) override {
        // Only "loopback" changes the backend. With "silent" the system backend is still made, and
        // the event callback below holds back the port announcements while other events pass.
        std::unique_ptr<MidiBackend> backend = backend_choice() == "loopback"
                                                   ? make_loopback_midi_backend()
                                                   : make_system_midi_backend();
        bridge_ = std::make_unique<MidiBridge>(
            std::move(backend),
            [&app, this](const std::string& event, const Json& payload) {
                if (silent_ && event == kMidiPortsEvent) return;
                app.emit_event(event, payload);
            },
            [](double delay_ms, std::function<void()> work) {
                // The delay is cut to whole milliseconds, so 2.7 waits 2. Using the application
                // object as context runs the work on its thread and drops it if that object is
                // destroyed first.
                QTimer::singleShot(static_cast<int>(delay_ms), QCoreApplication::instance(),
                                   std::move(work));
            });
        // The application object is the timer's parent and deletes it, so poll_ is a plain
        // non-owning pointer. That object must already exist when on_ready is called.
        poll_ = new QTimer(QCoreApplication::instance());
        QObject::connect(poll_, &QTimer::timeout, [this] { bridge_->refresh_ports(false); });
        poll_->start(kPollMs);
    }

    void on_page_ready(App&) override {
        // A page may be ready before the bridge is made; nothing is refreshed then, and the timer
        // started in on_ready does the first refresh.
        if (bridge_) bridge_->refresh_ports(true);
    }

private:
    static CommandError not_ready() { return {ErrorKind::unavailable, "MIDI is not ready"}; }
    // Maps the bridge's result to a command result: success carries no value, so the page receives
    // JSON null, and an error is passed on unchanged.
    static CommandResult done(const std::expected<void, CommandError>& result) {
        if (!result) return std::unexpected(result.error());
        return nullptr;
    }

    bool silent_;
    std::unique_ptr<MidiBridge> bridge_;
    QTimer* poll_ = nullptr;
};

}  // namespace

std::unique_ptr<HostService> make_midi_service() {
    return std::make_unique<MidiService>();
}

}  // namespace tw::host
