#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** What the MIDI input controller asks of the shell's device manager: the available inputs and
    outputs, which inputs feed the shell's player, and its default MIDI output. The standalone
    build answers through the shell's `juce::AudioDeviceManager`; tests answer with a fake.
    `ports` opens inputs for the silent-input collector, which the device manager never sees.
    [[ message_thread ]]
*/
class MidiDeviceHub
{
public:
    virtual ~MidiDeviceHub() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;

    /** Lets the input feed (or stop feeding) the shell's player. Enabling may fail; the caller
        asks `isInputEnabled` afterwards. */
    virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;
    virtual bool isInputEnabled (const juce::String& identifier) const = 0;

    /** The identifier of the default MIDI output the device manager holds, empty for none. */
    virtual juce::String getDefaultMidiOutput() const = 0;
    virtual void clearDefaultMidiOutput() = 0;

    virtual MidiPorts& ports() = 0;
};
