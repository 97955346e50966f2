#pragma once

#include "engine/midi/MidiArrivalQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The input channels of the device callback that runs the engine now, valid for the length of
    that callback only. Empty outside one, and whenever the engine runs without a device. */
struct DeviceInputs
{
    const float* const* channels = nullptr;
    int numChannels = 0;
    int numSamples = 0;
    MidiArrivalQueue* midi = nullptr; // what the MIDI inputs played, for the callback to take its block from
};

/** The part of the processor that takes the device's input buffers, as the standalone shell sees
    it: the shell reaches it from a juce::AudioProcessor by a cast and knows nothing else of it. */
class DeviceInputReceiver
{
public:
    virtual ~DeviceInputReceiver() = default;

    /** The inputs of the callback about to run the processor, then empty ones once it has run.
        [[ audio_thread ]] */
    virtual void receiveDeviceInputs (const DeviceInputs& inputs) noexcept = 0;
};

/** Stands between the device and the callback that runs the processor (the shell's player),
    and hands the processor the input buffers of the very callback that runs it. An input on the
    device the application plays through (its JACK client's input ports, the other half of a
    duplex device) is then mixed and recorded from those buffers as they came: no ring between
    two callbacks, no rate conversion, nothing to drift. The player itself passes no inputs to a
    processor without an input bus, which the standalone processor is.

    Given the queue the MIDI inputs play into, it hands the receiver that queue beside the inputs,
    and the receiver takes the block's MIDI from it only when it runs: what was played while the
    device started, stood still or was opened again, or while the player held the processor
    suspended, waits there, not in the player's collector, which drops what waits over a second
    and is reset by every start.

    Forwards every call to the target; allocates nothing and takes no lock it waits on. The
    target, the receiver and the queue outlive the relay's time on a device. */
class DeviceInputRelay final : public juce::AudioIODeviceCallback
{
public:
    /** receiver may be null: then the target runs alone; midi may be null: then the target's
        MIDI is left as it comes, else the receiver takes it (and must not be null). */
    DeviceInputRelay (juce::AudioIODeviceCallback& target, DeviceInputReceiver* receiver, MidiArrivalQueue* midi = nullptr);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

private:
    juce::AudioIODeviceCallback& target;
    DeviceInputReceiver* const receiver;
    MidiArrivalQueue* const midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceInputRelay)
};
