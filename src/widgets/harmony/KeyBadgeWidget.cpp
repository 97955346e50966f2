/*
 * Feeds one pitch class from the music state to a badge that fills the widget. A new state and a
 * naming refresh both end in refreshBadge, which turns the remembered pitch class into text and
 * repaints only when that text differs.
 */
#include "widgets/harmony/KeyBadgeWidget.h"

#include "music/NoteNames.h"

WidgetType KeyBadgeWidget::widgetType()
{
    return { .id = "keyBadge",
             .title = "Key Badge",
             .caption = "Key Badge",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 6,
             .defaultW = 2,
             .defaultH = 1,
             .minW = 1,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<KeyBadgeWidget> (context.midiHub); } };
}

KeyBadgeWidget::KeyBadgeWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
    addAndMakeVisible (badge);
}

void KeyBadgeWidget::resized()
{
    badge.setBounds (getLocalBounds());
}

void KeyBadgeWidget::setMusicState (const MusicState& state)
{
    if (state.rootPc >= 0)
        shownPitchClass = state.rootPc;
    else
        shownPitchClass = state.pitchClasses.empty() ? -1 : state.pitchClasses.front();
    refreshBadge();
}

void KeyBadgeWidget::refreshBadge()
{
    const auto text = shownPitchClass < 0 ? juce::String ("--")
                                          : NoteNames::pitchClassInKey (shownPitchClass, namingStyle(), keyIndex);
    // Compares the text, not the pitch class, so a new key or style that respells the same pitch
    // class still gets through.
    if (text == badge.text)
        return;
    badge.text = text;
    badge.repaint();
}

void KeyBadgeWidget::fontFamilyChanged()
{
    if (fontFamily == badge.fontFamily)
        return;
    badge.fontFamily = fontFamily;
    badge.repaint();
}
