/*
 * Turns the MIDI output, stuck-note and lesson controls into calls on the panel's callbacks, which
 * are skipped when unset. Combo item ids link the two MIDI output functions: setMidiOutputs keeps
 * the identifiers and gives device i the id i + 2, and midiOutFor turns a selected id back into an
 * identifier.
 */
#include "options/pages/DeviceControls.h"

#include "options/OptionsPanel.h"

DeviceControls::DeviceControls (OptionsPanel& owner, juce::Component& content)
    : panel (owner)
{
    midiOut.addItem ("None", 1);
    midiOut.onChange = [this]
    {
        // "None" yields an empty string inside a filled optional, so it still reaches the
        // callback; an id with no device yields nullopt and is dropped.
        if (const auto identifier = midiOutFor (midiOut.getSelectedId(), midiOutIds); identifier && panel.onMidiOutDevice)
            panel.onMidiOutDevice (*identifier);
    };
    resetStuckNotes.onClick = [this]
    {
        if (panel.onResetStuckNotes)
            panel.onResetStuckNotes();
    };
    copyLink.onClick = [this]
    {
        if (panel.onCopyLessonLink)
            panel.onCopyLessonLink();
    };
    join.onClick = [this]
    {
        const auto code = joinCode.getText().trim();
        if (code.isNotEmpty() && panel.onJoinLesson)
            panel.onJoinLesson (code);
    };
    joinCode.setMultiLine (false);
    joinCode.onReturnKey = [this]
    { join.onClick(); };

    lessonDelay.setSliderStyle (juce::Slider::LinearHorizontal);
    lessonDelay.setRange (0.0, 800.0, 10.0);
    lessonDelay.setTextValueSuffix (" ms");
    lessonDelay.setScrollWheelEnabled (false); // the wheel scrolls the page
    lessonDelay.onValueChange = [this]
    {
        if (panel.onLessonDelay)
            panel.onLessonDelay ((int) lessonDelay.getValue());
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &midiOut, &resetStuckNotes, &copyLink, &join, &joinCode, &lessonDelay })
        content.addChildComponent (c);
}

std::optional<juce::String> DeviceControls::midiOutFor (int itemId, const juce::StringArray& identifiers)
{
    if (itemId == 1)
        return juce::String();
    if (itemId >= 2 && itemId - 2 < identifiers.size())
        return identifiers[itemId - 2];
    // Id 0, which a combo box reports when nothing is selected, ends here too.
    return std::nullopt;
}

void DeviceControls::setMidiOutputs (const juce::StringArray& names, const juce::StringArray& identifiers, const juce::String& current)
{
    midiOutIds = identifiers;
    midiOut.clear (juce::dontSendNotification);
    midiOut.addItem ("None", 1);
    // The shorter list bounds the loop, so an item has both a name and an identifier.
    for (int i = 0; i < juce::jmin (names.size(), identifiers.size()); ++i)
        midiOut.addItem (names[i], i + 2);
    const int index = identifiers.indexOf (current);
    // With identifiers { a, b } and current b, index 1 selects id 3.
    midiOut.setSelectedId (current.isNotEmpty() && index >= 0 ? index + 2 : 1, juce::dontSendNotification);
}
