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

constexpr int kPollMs = 1000;

std::string backend_choice() {
    const char* value = std::getenv("TAMBLEWICK_MIDI_BACKEND");
    return value ? value : "";
}

// Every value must be a byte; nothing is narrowed silently.
MidiBytes midi_bytes(const CommandCall& call) {
    const Json data = need<Json>(call, "data");
    if (!data.is_array() || data.empty() || data.size() > (1u << 20)) {
        throw CommandError{
            invalid_args_error(call.name, "data", "expected 1 to 1048576 byte values")};
    }
    MidiBytes out;
    out.reserve(data.size());
    for (const Json& v : data) {
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) {
            throw CommandError{invalid_args_error(call.name, "data", "values must be 0 to 255")};
        }
        out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
    }
    return out;
}

class MidiService : public TableService {
public:
    MidiService() : TableService("midi"), silent_(backend_choice() == "silent") {
        add("open_input", [this](App&, const CommandCall& c) {
            return done(bridge().open_input(need<std::string>(c, "id")));
        });
        add("close_input", [this](App&, const CommandCall& c) {
            return done(bridge().close_input(need<std::string>(c, "id")));
        });
        add("open_output", [this](App&, const CommandCall& c) {
            return done(bridge().open_output(need<std::string>(c, "id")));
        });
        add("close_output", [this](App&, const CommandCall& c) {
            return done(bridge().close_output(need<std::string>(c, "id")));
        });
        add("output_send", [this](App&, const CommandCall& c) {
            const std::string id = need<std::string>(c, "id");
            const MidiBytes bytes = midi_bytes(c);
            return done(bridge().send(id, bytes, maybe<double>(c, "timestamp")));
        });
    }

    void on_ready(App& app) override {
        std::unique_ptr<MidiBackend> backend = backend_choice() == "loopback"
                                                   ? make_loopback_midi_backend()
                                                   : make_system_midi_backend();
        bridge_ = std::make_unique<MidiBridge>(
            std::move(backend),
            [&app, this](const std::string& event, const Json& payload) {
                if (silent_ && event == "midi://ports") return;
                app.emit_event(event, payload);
            },
            [](double delay_ms, std::function<void()> work) {
                QTimer::singleShot(static_cast<int>(delay_ms), QCoreApplication::instance(),
                                   std::move(work));
            });
        poll_ = new QTimer(QCoreApplication::instance());
        QObject::connect(poll_, &QTimer::timeout, [this] { bridge_->refresh_ports(false); });
        poll_->start(kPollMs);
    }

    void on_page_ready(App&) override {
        if (bridge_) bridge_->refresh_ports(true);
    }

private:
    MidiBridge& bridge() {
        if (!bridge_) throw CommandError{"MIDI is not ready"};
        return *bridge_;
    }
    static Json done(const std::expected<void, std::string>& result) {
        if (!result) throw CommandError{result.error()};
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
