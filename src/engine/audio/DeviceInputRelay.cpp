/*
 * Brackets the target's callback with two calls to the receiver: one hands over the device's
 * buffers and the MIDI queue, the other takes them back. Start, stop and error calls go straight
 * to the target.
 */
#include "engine/audio/DeviceInputRelay.h"

DeviceInputRelay::DeviceInputRelay (juce::AudioIODeviceCallback& targetCallback, DeviceInputReceiver* inputReceiver, MidiArrivalQueue* playedMidi)
    : target (targetCallback)
    , receiver (inputReceiver)
    , midi (playedMidi)
{
    // Only the receiver is handed the queue, so without one its MIDI would go nowhere.
    jassert (midi == nullptr || receiver != nullptr);
}

void DeviceInputRelay::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // A null channel array is passed with a count of 0, whatever numInputs says.
    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({ inputs, inputs != nullptr ? numInputs : 0, numSamples, midi });

    target.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    // The buffers are valid only during this callback, so the receiver must not keep their
    // pointers.
    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({});
}

void DeviceInputRelay::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    target.audioDeviceAboutToStart (device); // what was played meanwhile stays queued
}

void DeviceInputRelay::audioDeviceStopped()
{
    target.audioDeviceStopped();
}

void DeviceInputRelay::audioDeviceError (const juce::String& message)
{
    target.audioDeviceError (message);
}
