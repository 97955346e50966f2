#include "engine/midi/MidiPorts.h"

#include <gtest/gtest.h>

// The real device side, on a machine that may have no MIDI system at all: listing works and an
// unknown identifier opens nothing.
TEST (MidiPorts, SystemDevicesOpenNothingUnknown)
{
    auto& ports = MidiPorts::system();
    EXPECT_EQ (&ports, &MidiPorts::system());

    for (const auto& device : ports.getInputDevices())
        EXPECT_TRUE (device.identifier.isNotEmpty());

    ports.getOutputDevices();

    struct NoCallback final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } callback;

    EXPECT_EQ (ports.openInput ("no such device", &callback), nullptr);
    EXPECT_EQ (ports.openOutput ("no such device"), nullptr);
}
