#pragma once

namespace juce
{
class AudioDeviceManager;
class Component;
} // namespace juce

/** Hooks into the standalone shell, which only the standalone target can reach. Its own source
    file fills them from a static initialiser before main; in every other build they stay null,
    and every caller tests a hook for null before calling it. [[ message_thread ]]
*/
namespace TonariumBridge
{
/** The shell's device manager (the device the application plays through), or null while the
    shell's holder does not exist. */
extern juce::AudioDeviceManager* (*getAudioDeviceManager)();

/** Hides the shell's stock "Options" title-bar button under root; returns whether it was found. */
extern bool (*hideStockOptionsButton) (juce::Component* root);

/** Saves the processor and device state into the shell's settings and writes them out now. */
extern void (*flushStandaloneState)();
} // namespace TonariumBridge
