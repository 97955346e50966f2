#include "widgets/harmony/KeyBadgeWidget.h"

#include "music/NoteNames.h"

KeyBadgeWidget::KeyBadgeWidget (MidiPorts& ports)
    : VizWidget (ports)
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
