// Built into the standalone application only: fills the shell hooks from JUCE's standalone holder
// before main, so the shared code never refers to the shell directly.
#include "engine/audio/StandaloneBridge.h"

#include <juce_audio_utils/juce_audio_utils.h>

// After the modules it builds on: the shell's header includes none of them.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
const bool bridgeRegistered = []
{
    TonariumBridge::getAudioDeviceManager = []() -> juce::AudioDeviceManager*
    {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        return holder != nullptr ? &holder->deviceManager : nullptr;
    };

    TonariumBridge::hideStockOptionsButton = &TonariumBridge::hideOptionsButtonUnder;

    TonariumBridge::showAudioSettings = []
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    };

    TonariumBridge::flushStandaloneState = []
    {
        auto* holder = juce::StandalonePluginHolder::getInstance();

        if (holder == nullptr)
            return;

        holder->savePluginState();      // "filterState"
        holder->saveAudioDeviceState(); // "audioSetup"
        TonariumBridge::writeSettingsIfChanged (holder->settings.get());
    };
    return true;
}();
} // namespace
