#pragma once

namespace juce
{
class AudioDeviceManager;
class Component;
class MidiInputCallback;
class TextButton;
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

/** The callback the shell feeds its enabled MIDI inputs into (the queue its blocks take them
    from), or null while the shell's holder does not exist. */
extern juce::MidiInputCallback* (*getShellMidiCallback)();

/** Hides the shell's stock "Options" title-bar button under root; returns whether it was found. */
extern bool (*hideStockOptionsButton) (juce::Component* root);

/** Opens the shell's own audio and MIDI settings dialog. */
extern void (*showAudioSettings)();

/** Saves the processor and device state into the shell's settings and writes them out now. */
extern void (*flushStandaloneState)();

// The hook bodies' shell-independent parts, which the standalone target's file calls.

/** The shell's stock "Options" button under root: the first TextButton reading exactly "Options"
    in depth-first child order. The root itself is never tested; null for a null root. */
juce::TextButton* findStockOptionsButton (juce::Component* root);

/** Hides the button findStockOptionsButton finds; returns whether there was one. */
bool hideOptionsButtonUnder (juce::Component* root);
} // namespace TonariumBridge
