#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A juce::AudioDeviceManager whose JACK driver is the platform's own (JackDeviceType), in the
    place JUCE's held in the list of drivers: JUCE's device could leave a lock held for good when
    libjack cancels its threads. Its ALSA driver is JUCE's behind AlsaDeviceType, which lists
    only the cards and "default", not the configuration's plug-ins. Every manager of the
    application's devices is one of these. */
class DeviceManager final : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
