#pragma once
// The MIDI port bridge: native ports behind a small backend interface, the port
// operations the page's Web MIDI needs, and the two events it listens to:
// "midi://ports" {inputs, outputs: [{id, name}]} and
// "midi://message" {id, timestamp (ms since 1970), data: [bytes]}.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/command.h"

namespace tw::host {

inline constexpr std::string_view kMidiPortsEvent = "midi://ports";
inline constexpr std::string_view kMidiMessageEvent = "midi://message";

struct MidiPort {
    std::string id;
    std::string name;
    bool operator==(const MidiPort&) const = default;
};

struct MidiPortList {
    std::vector<MidiPort> inputs;
    std::vector<MidiPort> outputs;
    // False when the system has no MIDI at all, so the page can say so rather than
    // showing an empty device list.
    bool available = true;
    bool operator==(const MidiPortList&) const = default;
};

using MidiBytes = std::vector<std::uint8_t>;
// Called on any thread with the port id, the arrival time (ms since 1970) and the bytes.
using MidiMessageSink =
    std::function<void(const std::string& id, double timestamp_ms, MidiBytes bytes)>;

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual MidiPortList ports() = 0;
    virtual std::expected<void, std::string> open_input(const std::string& id,
                                                        MidiMessageSink sink) = 0;
    virtual void close_input(const std::string& id) = 0;
    virtual std::expected<void, std::string> open_output(const std::string& id) = 0;
    virtual void close_output(const std::string& id) = 0;
    virtual std::expected<void, std::string> send(const std::string& id,
                                                  const MidiBytes& bytes) = 0;
};

// The system's MIDI ports; with no MIDI system it logs once and offers no ports.
std::unique_ptr<MidiBackend> make_system_midi_backend();
// One input and one output that loop every byte sent on the output back to the input.
std::unique_ptr<MidiBackend> make_loopback_midi_backend();

class MidiBridge {
public:
    static constexpr std::int64_t kMaxSendDelayMs = std::numeric_limits<int>::max();

    using EventSink =
        std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;
    // Runs `work` after `delay_ms` (a delay of 0 or less runs it at once).
    using Scheduler = std::function<void(double delay_ms, std::function<void()> work)>;

    MidiBridge(std::unique_ptr<MidiBackend> backend, EventSink events, Scheduler scheduler = {});

    // Sends the port list when it changed since the last one sent, or when `always`.
    void refresh_ports(bool always);

    std::expected<void, CommandError> open_input(const std::string& id);
    std::expected<void, CommandError> close_input(const std::string& id);
    std::expected<void, CommandError> open_output(const std::string& id);
    std::expected<void, CommandError> close_output(const std::string& id);
    // Sends now, or at `at_ms` (ms since 1970) when that lies in the future, at most
    // kMaxSendDelayMs ahead.
    std::expected<void, CommandError> send(const std::string& id, const MidiBytes& bytes,
                                           std::optional<double> at_ms);

    static double now_ms();

private:
    bool known(const std::vector<MidiPort>& ports, const std::string& id) const;

    std::unique_ptr<MidiBackend> backend_;
    EventSink events_;
    Scheduler scheduler_;
    std::mutex mutex_;
    std::optional<MidiPortList> last_sent_;
    std::set<std::string> open_outputs_;
};

}  // namespace tw::host
