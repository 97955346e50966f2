#include "engine/audio/DeviceManager.h"

#include "platform/AlsaDeviceType.h"
#include "platform/JackDeviceType.h"

void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == "JACK")
            types.set (i, new JackDeviceType());
        else if (types[i]->getTypeName() == "ALSA")
            types.insert (i, new AlsaDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (i))));
    }
}
