// The system's MIDI ports through RtMidi (ALSA here, WinMM on Windows). Ports are
// named by the system; a name is the port's id, with " #2", " #3" added to repeats.
// Without a MIDI system the constructors throw: that is logged once and the backend
// offers no ports.

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "host/logging.h"
#include "host/midi_bridge.h"
#include "host/terminal_output.h"

namespace tw::host {
namespace {

// Three ports named "Synth" get the ids "Synth", "Synth #2" and "Synth #3", while each keeps the
// plain "Synth" as its name. The result stays in the system's order and skips nothing, because
// index_of takes a position in this list as the port number.
std::vector<MidiPort> list_ports(RtMidi& api) {
    std::vector<MidiPort> out;
    std::map<std::string, int> seen;
    const unsigned count = api.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = api.getPortName(i);
        const int n = ++seen[name];
        out.push_back({n == 1 ? name : name + " #" + std::to_string(n), name});
    }
    return out;
}

// The system's index of the port with this id, or -1.
int index_of(RtMidi& api, const std::string& id) {
    // The list is read anew each time, since port numbers can shift when devices come and go; only
    // the id is kept between calls.
    const auto ports = list_ports(api);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// What the callback of an open input needs. RtMidi holds this struct's raw address, so it lives on
// the heap and must not move while the port is open.
struct OpenInput {
    std::unique_ptr<RtMidiIn> port;
    MidiMessageSink sink;
    std::string id;
};

// ALSA and RtMidi print their own errors to the terminal before the constructor throws;
// the backend logs the failure itself, so their lines are kept off unless debugging.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Works for as long as the object lives, and on std::cerr of the whole process, so it should span
// only the constructors it is meant to cover. The destructor gives std::cerr its buffer back; the
// ALSA handler stays in place.
class QuietMidiErrors {
public:
    QuietMidiErrors() : quiet_(!terminal_debug()) {
        if (!quiet_) return;
        snd_lib_error_set_handler(quiet_alsa);
        // Without a buffer, writes to std::cerr fail and their text is dropped.
        previous_ = std::cerr.rdbuf(nullptr);
    }
    ~QuietMidiErrors() {
        // Setting a buffer also clears the error state left by the missing one, so std::cerr
        // prints again.
        if (quiet_) std::cerr.rdbuf(previous_);
    }
    QuietMidiErrors(const QuietMidiErrors&) = delete;
    QuietMidiErrors& operator=(const QuietMidiErrors&) = delete;

private:
    bool quiet_;
    std::streambuf* previous_ = nullptr;
};

// RtMidi calls this from its own thread, without the backend's mutex, so the sink must cope with
// that. The delta time RtMidi offers is ignored; messages are stamped with the bridge's own clock.
void on_message(double, std::vector<unsigned char>* bytes, void* user) {
    auto* input = static_cast<OpenInput*>(user);
    if (bytes && input->sink)
        input->sink(input->id, MidiBridge::now_ms(), MidiBytes(bytes->begin(), bytes->end()));
}

class RtMidiBackend : public MidiBackend {
public:
    RtMidiBackend() {
        const QuietMidiErrors quiet;
        try {
            probe_in_ = std::make_unique<RtMidiIn>();
            probe_out_ = std::make_unique<RtMidiOut>();
        } catch (const RtMidiError& e) {
            // Both probes are dropped even if only the second constructor threw, so they exist
            // together or not at all.
            probe_in_.reset();
            probe_out_.reset();
            log(LogLevel::Warn, "app_lib",
                "MIDI is not available, running without ports: " + e.getMessage());
        }
    }

    MidiPortList ports() override {
        std::lock_guard lock(mutex_);
        // The probes only list ports and are never opened. Without them the list carries false as
        // its third value, while a failed query below gives a default list.
        if (!probe_in_ || !probe_out_) return {{}, {}, false};
        try {
            return {list_ports(*probe_in_), list_ports(*probe_out_)};
        } catch (const RtMidiError&) {
            return {};
        }
    }

    std::expected<void, std::string> open_input(const std::string& id,
                                                MidiMessageSink sink) override {
        std::lock_guard lock(mutex_);
        // Opening an open input again succeeds and keeps the first sink; the new one is not used.
        if (inputs_.contains(id)) return {};
        try {
            auto input = std::make_unique<OpenInput>(
                OpenInput{std::make_unique<RtMidiIn>(), std::move(sink), id});
            const int index = index_of(*input->port, id);
            if (index < 0) return std::unexpected("MIDI input not found: " + id);
            input->port->ignoreTypes(false, true, true);  // System Exclusive always on
            // The callback is set before the port opens, so that the first message already has a
            // receiver. The pointer stays valid when `input` moves into the map, because only the
            // ownership moves and not the struct.
            input->port->setCallback(on_message, input.get());
            input->port->openPort(static_cast<unsigned>(index), "Tamblewick");
            inputs_[id] = std::move(input);
            return {};
        } catch (const RtMidiError& e) {
            return std::unexpected(e.getMessage());
        }
    }

    void close_input(const std::string& id) override {
        std::lock_guard lock(mutex_);
        // Destroying the RtMidiIn closes its port. An id that is not open is ignored.
        inputs_.erase(id);
    }

    std::expected<void, std::string> open_output(const std::string& id) override {
        std::lock_guard lock(mutex_);
        if (outputs_.contains(id)) return {};
        try {
            auto port = std::make_unique<RtMidiOut>();
            const int index = index_of(*port, id);
            if (index < 0) return std::unexpected("MIDI output not found: " + id);
            port->openPort(static_cast<unsigned>(index), "Tamblewick");
            outputs_[id] = std::move(port);
            return {};
        } catch (const RtMidiError& e) {
            return std::unexpected(e.getMessage());
        }
    }

    void close_output(const std::string& id) override {
        std::lock_guard lock(mutex_);
        outputs_.erase(id);
    }

    std::expected<void, std::string> send(const std::string& id, const MidiBytes& bytes) override {
        // The lock is held during the whole send, so close_output cannot destroy the port in the
        // middle of it.
        std::lock_guard lock(mutex_);
        const auto it = outputs_.find(id);
        if (it == outputs_.end()) return std::unexpected("MIDI output is not open: " + id);
        try {
            // sendMessage takes a vector of unsigned char, hence the copy.
            std::vector<unsigned char> message(bytes.begin(), bytes.end());
            it->second->sendMessage(&message);
            return {};
        } catch (const RtMidiError& e) {
            return std::unexpected(e.getMessage());
        }
    }

private:
    std::mutex mutex_;
    std::unique_ptr<RtMidiIn> probe_in_;
    std::unique_ptr<RtMidiOut> probe_out_;
    std::map<std::string, std::unique_ptr<OpenInput>> inputs_;
    std::map<std::string, std::unique_ptr<RtMidiOut>> outputs_;
};

}  // namespace

std::unique_ptr<MidiBackend> make_system_midi_backend() {
    return std::make_unique<RtMidiBackend>();
}

}  // namespace tw::host
