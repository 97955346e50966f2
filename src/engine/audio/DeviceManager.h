#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A juce::AudioDeviceManager whose JACK driver is the platform's own (JackDeviceType), in the
    place JUCE's held in the list of drivers: JUCE's device could leave a lock held for good when
    libjack cancels its threads. Its ALSA driver is JUCE's behind AlsaDeviceType, which lists
    only the cards and "default", not the configuration's plug-ins. JACK comes first, so that a
    manager choosing the first type that lists a device takes JACK while its server runs, else
    ALSA. Every manager of the application's devices is one of these. */
class DeviceManager final : public juce::AudioDeviceManager
{
public:
    static constexpr const char* kJack = "JACK";

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    /** Moves JACK to the front of a list of the manager's types when it lists a device (its
        server ran at its last scan), leaving the others in their order: the order a user is
        shown, whichever type a saved setup opened first. */
    static void putRunningJackFirst (juce::Array<juce::AudioIODeviceType*>& types);
};
