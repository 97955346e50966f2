/*
 * Checks how one WidgetMidiHub shares device connections among several WidgetMidiInput objects. An
 * input names its device with setSource(), the hub opens the port once for the inputs that want
 * it, and messages sent through the fake ports are fanned out to their velocity tables. Closing,
 * unplugging and rescan() are checked for the connection count as well as for the keys left lit.
 * The last two tests cover allocation while sending and an input leaving while another thread
 * sends.
 */
#include "engine/midi/WidgetMidiHub.h"

#include "engine/midi/WidgetMidiInput.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
juce::MidiMessage noteOn (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

class WidgetMidiHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ports.inputs = FakeMidiPorts::list ({ { "Keystation", "usb-1" }, { "Pads", "usb-2" } });
    }

    // Members are destroyed in reverse order, so the inputs go first, then the hub, then the ports
    // they depend on.
    FakeMidiPorts ports;
    WidgetMidiHub hub { ports };
    WidgetMidiInput byId { hub }, byName { hub }, pads { hub }, mainInput { hub };
};
} // namespace

TEST_F (WidgetMidiHubTest, OneConnectionPerDeviceAndNotesReachOnlyTheWidgetsThatChoseIt)
{
    byId.setSource ("usb-1", "Keystation");
    // No listed device has this identifier, so the match falls back to the name and lands on
    // "usb-1".
    byName.setSource ("usb-gone", "Keystation");
    pads.setSource ("usb-2", "Pads");

    EXPECT_EQ (byName.openId, "usb-1");
    EXPECT_EQ (ports.openInputCount ("usb-1"), 1) << "two widgets, one connection";
    EXPECT_EQ (ports.openInputCount ("usb-2"), 1);

    EXPECT_EQ (ports.send ("usb-1", noteOn (60, 90)), 1);
    EXPECT_EQ (byId.velocity[60].load(), 90);
    EXPECT_EQ (byName.velocity[60].load(), 90);
    EXPECT_EQ (pads.velocity[60].load(), 0);
    EXPECT_EQ (mainInput.velocity[60].load(), 0) << "the main input takes nothing from the hub";

    ports.send ("usb-2", noteOn (36));
    EXPECT_EQ (pads.velocity[36].load(), 100);
    EXPECT_EQ (byId.velocity[36].load(), 0);
}

TEST_F (WidgetMidiHubTest, TheDeviceClosesWithItsLastWidgetOnly)
{
    byId.setSource ("usb-1", "Keystation");
    byName.setSource ("usb-1", "Keystation");
    ports.send ("usb-1", noteOn (60));

    byId.setSource ({}, {});
    EXPECT_EQ (byId.velocity[60].load(), 0) << "the one that left is cleared";
    EXPECT_EQ (byName.velocity[60].load(), 100) << "the one that stays keeps its keys";
    EXPECT_EQ (ports.openInputCount ("usb-1"), 1);

    ports.send ("usb-1", noteOn (62));
    EXPECT_EQ (byId.velocity[62].load(), 0);
    EXPECT_EQ (byName.velocity[62].load(), 100);

    // Unlike setSource() with empty strings, close() keeps the wanted device, which is why the
    // rescan below reopens byName but not byId.
    byName.close();
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);
    ASSERT_EQ (ports.inputRecords.size(), 1u) << "opened once for both";
    EXPECT_TRUE (ports.inputRecords[0]->destroyed);

    hub.rescan();
    EXPECT_TRUE (byName.open) << "a closed input that still wants its device gets it back";
    EXPECT_FALSE (byId.open);
}

TEST_F (WidgetMidiHubTest, AVanishedDeviceClosesForEveryWidgetAndReturnsForAllOnce)
{
    byId.setSource ("usb-1", "Keystation");
    byName.setSource ("usb-1", "Keystation");
    pads.setSource ("usb-2", "Pads");
    ports.send ("usb-1", noteOn (60));

    ports.inputs = FakeMidiPorts::list ({ { "Pads", "usb-2" } });
    hub.rescan();
    for (auto* input : { &byId, &byName })
    {
        EXPECT_FALSE (input->open);
        EXPECT_EQ (input->velocity[60].load(), 0);
    }
    EXPECT_TRUE (pads.open) << "other devices stay open";
    EXPECT_EQ (ports.openInputCount ("usb-1"), 0);

    ports.inputs.add ({ "Keystation", "usb-5" }); // back under a new identifier
    // "usb-1" no longer exists, so both inputs find the device by name and share one new
    // connection.
    hub.rescan();
    EXPECT_EQ (byId.openId, "usb-5");
    EXPECT_EQ (byName.openId, "usb-5");
    EXPECT_EQ (ports.openInputCount ("usb-5"), 1);
    EXPECT_EQ (ports.send ("usb-5", noteOn (64)), 1);
    EXPECT_EQ (byId.velocity[64].load(), 100);
    EXPECT_EQ (byName.velocity[64].load(), 100);
}

TEST_F (WidgetMidiHubTest, FanningOutAllocatesNothing)
{
    byId.setSource ("usb-1", "Keystation");
    byName.setSource ("usb-1", "Keystation");
    pads.setSource ("usb-1", "Keystation");
    const juce::MidiMessage messages[] { noteOn (60), juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::controllerEvent (1, 1, 64), juce::MidiMessage::allNotesOff (1) };
    // A literal passed to send() would build a String on each call, and its allocation would be
    // counted.
    const juce::String device ("usb-1"); // made outside the count
    ports.send (device, messages[0]);    // warm up

    ScopedAllocationCount allocations;
    for (int round = 0; round < 50; ++round)
        for (const auto& message : messages)
            ports.send (device, message);
    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (WidgetMidiHubTest, AWidgetThatLeftHearsNothingWhileTheDeviceKeepsSending)
{
    pads.setSource ("usb-1", "Keystation"); // keeps the device open throughout
    std::atomic<bool> stop { false };
    std::thread midiThread ([&]
                            {
                                while (! stop.load())
                                    ports.send ("usb-1", noteOn (60)); });
    // Waits for the first delivery, so the sending thread is known to be running before the rounds
    // begin.
    while (pads.velocity[60].load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 200; ++i)
    {
        byId.setSource ("usb-1", "Keystation");
        byId.setSource ({}, {});
        // Once setSource() has returned, a delivery that was under way must not write to the input
        // any more: a late one would leave 100 here after the clearing. EXPECT with a break is
        // used because an ASSERT would return with the thread still joinable, and its destructor
        // would then terminate the program.
        EXPECT_EQ (byId.velocity[60].load(), 0) << "round " << i;
        if (byId.velocity[60].load() != 0)
            break;
    }

    stop = true;
    midiThread.join();
    EXPECT_EQ (pads.velocity[60].load(), 100);
}
