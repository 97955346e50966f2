#include "engine/audio/DeviceInputRelay.h"

DeviceInputRelay::DeviceInputRelay (juce::AudioIODeviceCallback& targetCallback, DeviceInputReceiver* inputReceiver, juce::MidiMessageCollector* targetMidi)
    : target (targetCallback)
    , receiver (inputReceiver)
    , midi (targetMidi)
{
}

void DeviceInputRelay::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (midi != nullptr)
        midiCatchUp.beforeBlock (*midi, numSamples);

    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({ inputs, inputs != nullptr ? numInputs : 0, numSamples });

    target.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({});
}

void DeviceInputRelay::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    target.audioDeviceAboutToStart (device); // resets the collector
    midiCatchUp.restart (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}

void DeviceInputRelay::audioDeviceStopped()
{
    target.audioDeviceStopped();
}

void DeviceInputRelay::audioDeviceError (const juce::String& message)
{
    target.audioDeviceError (message);
}
