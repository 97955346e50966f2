#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace DefaultInput
{
/** The input a source opened with an empty name takes: on JACK "system" (the sound card's capture
    ports) when the server has it, else the driver's own default input. Empty when the driver lists
    no inputs. The options' Input list names the same one. */
juce::String of (juce::AudioIODeviceType& type);
} // namespace DefaultInput
