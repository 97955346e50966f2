#include "engine/audio/DeviceInputRelay.h"

DeviceInputRelay::DeviceInputRelay (juce::AudioIODeviceCallback& targetCallback, DeviceInputReceiver* inputReceiver)
    : target (targetCallback)
    , receiver (inputReceiver)
{
}

void DeviceInputRelay::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({ inputs, inputs != nullptr ? numInputs : 0, numSamples });

    target.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    if (receiver != nullptr)
        receiver->receiveDeviceInputs ({});
}

void DeviceInputRelay::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    target.audioDeviceAboutToStart (device);
}

void DeviceInputRelay::audioDeviceStopped()
{
    target.audioDeviceStopped();
}

void DeviceInputRelay::audioDeviceError (const juce::String& message)
{
    target.audioDeviceError (message);
}
