#include "engine/audio/StandaloneBridge.h"

namespace TonariumBridge
{
juce::AudioDeviceManager* (*getAudioDeviceManager)() = nullptr;
bool (*hideStockOptionsButton) (juce::Component*) = nullptr;
void (*flushStandaloneState)() = nullptr;
} // namespace TonariumBridge
