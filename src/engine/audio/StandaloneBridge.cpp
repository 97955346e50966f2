/*
 * Defines the shell hooks as null function pointers and implements the recursive button search,
 * whose result the hiding function turns into a bool.
 */
#include "engine/audio/StandaloneBridge.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TonariumBridge
{
// These nulls are constant initialisers, set before dynamic initialisers run, so they cannot
// overwrite a hook that another file's static initialiser fills.
juce::AudioDeviceManager* (*getAudioDeviceManager)() = nullptr;
juce::MidiInputCallback* (*getShellMidiCallback)() = nullptr;
bool (*hideStockOptionsButton) (juce::Component*) = nullptr;
void (*flushStandaloneState)() = nullptr;
void (*showAudioSettings)() = nullptr;

juce::TextButton* findStockOptionsButton (juce::Component* root)
{
    if (root == nullptr)
        return nullptr;

    for (auto* child : root->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Options")
            return button;

        // Reached for a non-matching button too, so its own children are searched before its next
        // sibling.
        if (auto* found = findStockOptionsButton (child))
            return found;
    }

    return nullptr;
}

bool hideOptionsButtonUnder (juce::Component* root)
{
    auto* button = findStockOptionsButton (root);

    if (button == nullptr)
        return false;

    button->setVisible (false);
    return true;
}
} // namespace TonariumBridge
