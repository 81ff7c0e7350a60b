/*
 * Stands between the page's MIDI commands and a backend that owns the actual ports. Commands check
 * their port first and turn the backend's text errors into command errors, while port lists and
 * incoming messages go out through the event sink. An output must be opened here before anything
 * can be sent to it. The mutex guards the set of open outputs and the last port list sent, and is
 * not held during calls to the backend or the sink.
 */
#include "host/midi_bridge.h"

#include <algorithm>
#include <chrono>

namespace tw::host {
namespace {

nlohmann::ordered_json to_json(const std::vector<MidiPort>& ports) {
    // Made an array at once: a default value with nothing pushed would reach the page as null
    // instead of an empty list.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const MidiPort& p : ports) out.push_back({{"id", p.id}, {"name", p.name}});
    return out;
}

}  // namespace

MidiBridge::MidiBridge(std::unique_ptr<MidiBackend> backend, EventSink events, Scheduler scheduler)
    : backend_(std::move(backend)), events_(std::move(events)), scheduler_(std::move(scheduler)) {
    // Without a scheduler the work runs at once and the delay is ignored.
    if (!scheduler_) scheduler_ = [](double, std::function<void()> work) { work(); };
}

// Milliseconds since the epoch with the microseconds as a fraction: 1500250 microseconds give
// 1500.25. The at_ms of a send is measured against this clock.
double MidiBridge::now_ms() {
    using namespace std::chrono;
    return static_cast<double>(
               duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

void MidiBridge::refresh_ports(bool always) {
    MidiPortList list = backend_->ports();
    {
        std::lock_guard lock(mutex_);
        // An unchanged list is sent again only when always is set, so repeated checks of the ports
        // stay quiet.
        if (!always && last_sent_ == list) return;
        last_sent_ = list;
    }
    events_(std::string(kMidiPortsEvent), {{"inputs", to_json(list.inputs)},
                                           {"outputs", to_json(list.outputs)},
                                           {"available", list.available}});
}

bool MidiBridge::known(const std::vector<MidiPort>& ports, const std::string& id) const {
    return std::any_of(ports.begin(), ports.end(), [&](const MidiPort& p) { return p.id == id; });
}

namespace {

// What the computer's MIDI layer refused: the port is listed but the system would not
// open or feed it.
std::expected<void, CommandError> system_refusal(std::expected<void, std::string> result) {
    if (result) return {};
    return std::unexpected(CommandError(ErrorKind::unavailable, std::move(result.error())));
}

}  // namespace

// A port missing from a fresh list gives not_found; one that is listed but fails to open gives
// unavailable.
std::expected<void, CommandError> MidiBridge::open_input(const std::string& id) {
    if (!known(backend_->ports().inputs, id))
        return std::unexpected(CommandError(ErrorKind::not_found, "MIDI input not found: " + id));
    // The callback holds a copy of the sink instead of this, so a message arriving on a backend
    // thread does not touch the bridge.
    EventSink events = events_;
    return system_refusal(backend_->open_input(id, [events](const std::string& port, double ts,
                                                            MidiBytes bytes) {
        events(std::string(kMidiMessageEvent), {{"id", port}, {"timestamp", ts}, {"data", bytes}});
    }));
}

std::expected<void, CommandError> MidiBridge::close_input(const std::string& id) {
    backend_->close_input(id);
    return {};
}

std::expected<void, CommandError> MidiBridge::open_output(const std::string& id) {
    if (!known(backend_->ports().outputs, id))
        return std::unexpected(CommandError(ErrorKind::not_found, "MIDI output not found: " + id));
    auto opened = system_refusal(backend_->open_output(id));
    // Recorded only after the backend has opened it, because send takes this set as proof that the
    // port is ready.
    if (opened) {
        std::lock_guard lock(mutex_);
        open_outputs_.insert(id);
    }
    return opened;
}

std::expected<void, CommandError> MidiBridge::close_output(const std::string& id) {
    backend_->close_output(id);
    std::lock_guard lock(mutex_);
    open_outputs_.erase(id);
    return {};
}

std::expected<void, CommandError> MidiBridge::send(const std::string& id, const MidiBytes& bytes,
                                                   std::optional<double> at_ms) {
    {
        std::lock_guard lock(mutex_);
        if (!open_outputs_.contains(id))
            return std::unexpected(
                CommandError(ErrorKind::not_found, "MIDI output is not open: " + id));
    }
    // With at_ms 250 ms ahead the send is scheduled; a time already past gives a negative delay
    // and goes out now. The test below is written as a negation so that a NaN time, which fails
    // every comparison, is refused too.
    const double delay = at_ms ? *at_ms - now_ms() : 0.0;
    // The timer that holds a later send counts whole milliseconds in an int: a send
    // further ahead would never happen, so it is refused rather than lost.
    if (!(delay <= kMaxSendDelayMs)) {
        return std::unexpected(CommandError(ErrorKind::malformed,
                                            "MIDI send time lies too far ahead: at most " +
                                                std::to_string(kMaxSendDelayMs) + " ms from now"));
    }
    if (delay <= 0) return system_refusal(backend_->send(id, bytes));
    // Success here means scheduled, not sent: the backend's later answer reaches nobody. The bytes
    // are copied, but this is not, so the bridge must still exist when the work runs.
    scheduler_(delay, [this, id, bytes] { backend_->send(id, bytes); });
    return {};
}

}  // namespace tw::host
