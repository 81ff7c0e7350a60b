#include "host/midi_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

using namespace tw::host;

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
    MidiBridge::EventSink sink() {
        return [this](const std::string& name, const nlohmann::ordered_json& payload) {
            std::lock_guard lock(mutex);
            events.emplace_back(name, payload);
        };
    }
};

}  // namespace

TEST(MidiBridge, LoopbackCarriesSystemExclusiveFromOutputToInput) {
    Recorder events;
    MidiBridge bridge(make_loopback_midi_backend(), events.sink());
    bridge.refresh_ports(false);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].first, "midi://ports");
    EXPECT_EQ(events.events[0].second["inputs"][0]["id"], "loopback-in");
    EXPECT_EQ(events.events[0].second["outputs"][0]["id"], "loopback-out");
    EXPECT_EQ(events.events[0].second["available"], true);

    const MidiBytes identity = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // A closed output refuses; the page script opens it first.
    EXPECT_FALSE(bridge.send("loopback-out", identity, std::nullopt));
    ASSERT_TRUE(bridge.open_output("loopback-out"));
    ASSERT_TRUE(bridge.open_input("loopback-in"));
    ASSERT_TRUE(bridge.send("loopback-out", identity, std::nullopt));
    ASSERT_EQ(events.events.size(), 2u);
    const auto& [name, message] = events.events[1];
    EXPECT_EQ(name, "midi://message");
    EXPECT_EQ(message["id"], "loopback-in");
    EXPECT_EQ(message["data"], nlohmann::ordered_json(identity));
    EXPECT_NEAR(message["timestamp"].get<double>(), MidiBridge::now_ms(), 5000);

    // A closed input hears nothing.
    ASSERT_TRUE(bridge.close_input("loopback-in"));
    ASSERT_TRUE(bridge.send("loopback-out", identity, std::nullopt));
    EXPECT_EQ(events.events.size(), 2u);
}

TEST(MidiBridge, PortListIsSentOnlyWhenChangedUnlessAsked) {
    Recorder events;
    MidiBridge bridge(make_loopback_midi_backend(), events.sink());
    bridge.refresh_ports(false);
    bridge.refresh_ports(false);
    EXPECT_EQ(events.events.size(), 1u);
    bridge.refresh_ports(true);  // a page connected
    EXPECT_EQ(events.events.size(), 2u);
}

TEST(MidiBridge, UnknownPortsAndFutureSendsAreHandled) {
    Recorder events;
    std::vector<double> delays;
    MidiBridge bridge(make_loopback_midi_backend(), events.sink(),
                      [&](double delay, std::function<void()> work) {
                          delays.push_back(delay);
                          work();
                      });
    EXPECT_EQ(bridge.open_input("nope").error().message, "MIDI input not found: nope");
    EXPECT_EQ(bridge.open_output("nope").error().message, "MIDI output not found: nope");
    EXPECT_EQ(bridge.open_output("nope").error().kind, ErrorKind::not_found);
    const auto unopened = bridge.send("loopback-out", {0x90, 60, 100}, std::nullopt);
    EXPECT_EQ(unopened.error().message, "MIDI output is not open: loopback-out");
    EXPECT_EQ(unopened.error().kind, ErrorKind::not_found);
    ASSERT_TRUE(bridge.open_output("loopback-out"));
    ASSERT_TRUE(bridge.open_input("loopback-in"));
    ASSERT_TRUE(bridge.send("loopback-out", {0x90, 60, 100}, MidiBridge::now_ms() + 500));
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_GT(delays[0], 400);
    EXPECT_EQ(events.events.back().second["data"], nlohmann::ordered_json({0x90, 60, 100}));

    // Further ahead than the timer can count is refused, not silently never sent.
    const double thirty_days = 30.0 * 24 * 60 * 60 * 1000;
    const auto too_far =
        bridge.send("loopback-out", {0x90, 60, 100}, MidiBridge::now_ms() + thirty_days);
    EXPECT_EQ(too_far.error().message,
              "MIDI send time lies too far ahead: at most 2147483647 ms from now");
    EXPECT_EQ(too_far.error().kind, ErrorKind::malformed);
    EXPECT_EQ(delays.size(), 1u);
}

TEST(MidiBridge, SystemBackendWithoutAMidiSystemOffersNoPortsAndNoError) {
    Recorder events;
    MidiBridge bridge(make_system_midi_backend(), events.sink());
    bridge.refresh_ports(true);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_TRUE(events.events[0].second["inputs"].is_array());
    EXPECT_TRUE(events.events[0].second["outputs"].is_array());
    // Without an ALSA sequencer the page is told MIDI is missing, not merely empty.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_EQ(events.events[0].second["available"], false);
    }
}
