#pragma once

#include "engine/midi/TestMidiPipeInput.h"
#include "window/sources/MidiDeviceHub.h"

#include <memory>

/** The standalone shell's MIDI devices: the platform's inputs and outputs through its device
    manager, plus the developer test input when the environment asks for one, which feeds the
    shell's player as an enabled platform input does. [[ message_thread ]]
*/
class ShellMidiDeviceHub final : public MidiDeviceHub
{
public:
    /** devices: the shell's device manager; player: the callback the shell feeds enabled inputs
        into (null when unknown, then the test input cannot be enabled); testInput may be null. */
    ShellMidiDeviceHub (juce::AudioDeviceManager& devices, juce::MidiInputCallback* player, TestMidiPipeInput* testInput);
    ~ShellMidiDeviceHub() override;

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    void setInputEnabled (const juce::String& identifier, bool enabled) override;
    bool isInputEnabled (const juce::String& identifier) const override;
    juce::String getDefaultMidiOutput() const override;
    void clearDefaultMidiOutput() override;
    MidiPorts& ports() override { return *portsWithTestInput; }

private:
    bool isTestInput (const juce::String& identifier) const;

    juce::AudioDeviceManager& devices;
    juce::MidiInputCallback* const player;
    TestMidiPipeInput* const testInput;
    std::unique_ptr<MidiPorts> portsWithTestInput;
};
