#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI input device. The real one wraps `juce::MidiInput`; tests use a fake device. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    /** Starts delivering messages to the callback it was opened with (platform MIDI thread). */
    virtual void start() = 0;

    /** Stops delivering; once it returns no callback runs any more. */
    virtual void stop() = 0;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
};

/** An open MIDI output device. The real one wraps `juce::MidiOutput`. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    /** Schedules a block on the output's background thread, its first sample at the given
        high-resolution millisecond counter. */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer,
                                      double millisecondCounterToStartAt,
                                      double samplesPerSecondForBuffer) = 0;

    virtual void startBackgroundThread() = 0;

    /** Stops the background thread, waiting for it. */
    virtual void stopBackgroundThread() = 0;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
};

/** The system's MIDI devices: lists them and opens one by identifier. Everything that opens a
    MIDI device goes through this, so the device side can be replaced where no hardware exists.

    [[ message_thread ]] for every call.
*/
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;

    /** Opens an input that will call `callback`; null when the device is absent or refuses. */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback* callback) = 0;

    /** Opens an output; null when the device is absent or refuses. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** The platform's devices, through JUCE's `MidiInput` and `MidiOutput`. */
    static MidiPorts& system();
};
