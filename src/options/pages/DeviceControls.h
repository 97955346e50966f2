#pragma once

#include "look/IconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class OptionsPanel;

/** The Audio & MIDI page's hardware MIDI output, stuck-note reset and lesson controls, with the
    handlers that turn each into one callback of the panel. They are children of the panel's
    content, hidden until that page's layout places them. [[ message_thread ]]
*/
class DeviceControls
{
public:
    DeviceControls (OptionsPanel& owner, juce::Component& content);

    /** Fills the MIDI output combo: "None" (id 1), then one item per device (id = index + 2),
        and selects the current identifier without calling back; an unknown one selects "None". */
    void setMidiOutputs (const juce::StringArray& names, const juce::StringArray& identifiers, const juce::String& current);

    /** The identifier a MIDI output item stands for: empty for "None", nothing for an id that
        names no device. */
    static std::optional<juce::String> midiOutFor (int itemId, const juce::StringArray& identifiers);

    juce::ComboBox midiOut;
    juce::StringArray midiOutIds;
    IconTextButton resetStuckNotes { "Reset stuck notes" }, copyLink { "Copy link" }, join { "Join" };
    juce::TextEditor joinCode;
    juce::Slider lessonDelay; // ms, 0 .. 800

private:
    OptionsPanel& panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceControls)
};
