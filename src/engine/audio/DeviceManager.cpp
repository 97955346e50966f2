#include "engine/audio/DeviceManager.h"

#include "platform/AlsaDeviceType.h"
#include "platform/JackDeviceType.h"

void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == kJack)
            types.set (i, new JackDeviceType());
        else if (types[i]->getTypeName() == "ALSA")
            types.insert (i, new AlsaDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (i))));
    }

    // JACK leads: the first type that lists a device is the one a first start opens, and a JACK
    // server lists devices only while it runs, when ALSA's "default" may reach a sound server or
    // a card the server already holds.
    for (int i = 1; i < types.size(); ++i)
        if (types[i]->getTypeName() == kJack)
            types.move (i, 0);
}

void DeviceManager::putRunningJackFirst (juce::Array<juce::AudioIODeviceType*>& types)
{
    for (int i = 1; i < types.size(); ++i)
        if (types[i]->getTypeName() == kJack && ! types[i]->getDeviceNames (false).isEmpty())
            types.move (i, 0);
}
