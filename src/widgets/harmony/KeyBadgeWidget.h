#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/KeyBadge.h"

/** A badge naming one pitch class: the chord root, else the first sounding pitch class, else
    "--". No settings of its own. [[ message_thread ]]
*/
class KeyBadgeWidget final : public VizWidget
{
public:
    explicit KeyBadgeWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    KeyBadge badge;
    int shownPitchClass = -1;

    void setMusicState (const MusicState& state) override;
    bool usesMidi() const override { return true; }
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override { refreshBadge(); }
    void fontFamilyChanged() override;
    void resized() override;

    /** Names the shown pitch class in the widget's style and key; repaints only on a new text. */
    void refreshBadge();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyBadgeWidget)
};
