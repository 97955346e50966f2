// Built into the standalone application only: fills the shell hooks from the application's own
// shell before main, so the shared code never refers to the shell directly.
#include "engine/audio/StandaloneBridge.h"

#include "app/StandaloneShell.h"

namespace
{
const bool bridgeRegistered = []
{
    TonariumBridge::getAudioDeviceManager = []() -> juce::AudioDeviceManager*
    {
        auto* shell = StandaloneShell::getInstance();
        return shell != nullptr ? &shell->getDeviceManager() : nullptr;
    };

    TonariumBridge::getShellMidiCallback = []() -> juce::MidiInputCallback*
    {
        auto* shell = StandaloneShell::getInstance();
        return shell != nullptr ? &shell->getMidiCallback() : nullptr;
    };

    // The shell's window has no stock options button to hide.
    TonariumBridge::hideStockOptionsButton = nullptr;

    TonariumBridge::showAudioSettings = []
    {
        if (auto* shell = StandaloneShell::getInstance())
            shell->showAudioSettings();
    };

    TonariumBridge::flushStandaloneState = []
    {
        if (auto* shell = StandaloneShell::getInstance())
            shell->saveState();
    };
    return true;
}();
} // namespace
