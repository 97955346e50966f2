#pragma once

#include "support/FakeMidiPorts.h"
#include "window/sources/MidiDeviceHub.h"

/** The device manager's MIDI side for tests: devices come and go through `ports`, enabling
    records a set, `refuse` lists identifiers whose enabling fails, and `reopenOnListChange`
    stands for the device manager re-opening inputs by itself. */
class FakeMidiDeviceHub final : public MidiDeviceHub
{
public:
    FakeMidiPorts fakePorts;
    juce::StringArray enabled;
    juce::StringArray refuse;
    juce::String defaultOutput;
    int enableCalls = 0;

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return fakePorts.inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return fakePorts.outputs; }

    void setInputEnabled (const juce::String& identifier, bool on) override
    {
        if (! on)
        {
            enabled.removeString (identifier);
            return;
        }
        ++enableCalls;
        if (! refuse.contains (identifier))
            enabled.addIfNotAlreadyThere (identifier);
    }

    bool isInputEnabled (const juce::String& identifier) const override { return enabled.contains (identifier); }
    juce::String getDefaultMidiOutput() const override { return defaultOutput; }
    void clearDefaultMidiOutput() override { defaultOutput = {}; }
    MidiPorts& ports() override { return fakePorts; }
};
