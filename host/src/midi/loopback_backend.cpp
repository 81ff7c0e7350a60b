// A test port pair: whatever is sent on the output arrives on the input when it is
// open, as if a cable joined them. Selected by the test suites instead of the system's ports.

#include <mutex>

#include "host/midi_bridge.h"

namespace tw::host {
namespace {

constexpr const char* kInput = "loopback-in";
constexpr const char* kOutput = "loopback-out";

class LoopbackBackend : public MidiBackend {
public:
    MidiPortList ports() override {
        return {{{kInput, "Tamblewick Loopback In"}}, {{kOutput, "Tamblewick Loopback Out"}}};
    }
    std::expected<void, std::string> open_input(const std::string& id,
                                                MidiMessageSink sink) override {
        if (id != kInput) return std::unexpected("MIDI input not found: " + id);
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
        return {};
    }
    void close_input(const std::string&) override {
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
    }
    std::expected<void, std::string> open_output(const std::string& id) override {
        if (id != kOutput) return std::unexpected("MIDI output not found: " + id);
        return {};
    }
    void close_output(const std::string&) override {}
    std::expected<void, std::string> send(const std::string& id, const MidiBytes& bytes) override {
        if (id != kOutput) return std::unexpected("MIDI output not found: " + id);
        MidiMessageSink sink;
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        if (sink) sink(kInput, MidiBridge::now_ms(), bytes);
        return {};
    }

private:
    std::mutex mutex_;
    MidiMessageSink sink_;
};

}  // namespace

std::unique_ptr<MidiBackend> make_loopback_midi_backend() {
    return std::make_unique<LoopbackBackend>();
}

}  // namespace tw::host
