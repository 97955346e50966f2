#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/NotePillRow.h"

/** "Now Playing": the sounding pitch classes as one row of pills, labelled with note names or
    with their degrees in the chord (Roman numerals or numbers). Pills are rebuilt only when the
    labels change, so a held chord costs nothing from frame to frame. [[ message_thread ]]
*/
class NotePillsWidget final : public VizWidget
{
public:
    explicit NotePillsWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    NotePillRow row;
    int notePillsAlign = 1; // 0 left, 1 centre, 2 right
    int notePillsLabel = 0; // 0 note names, 1 Roman degrees, 2 arabic degrees

    void setMusicState (const MusicState& state) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override { refreshPills(); }
    void fontFamilyChanged() override;
    void resized() override;

    /** Relabels the pills from the last state, the label mode, the naming style and the key;
        rebuilds them only when a label, their count or order changed. */
    void refreshPills();

    void setLabelMode (int mode);
    void setAlignment (int alignment);

private:
    bool sameMusic (const MusicState& state) const;

    std::vector<int> pitchClasses;
    int root = -1;
    ChordQuality quality = ChordQuality::None;
    IntervalSet intervals;
    SpellingMap degreeNames;

    std::vector<juce::String> scratchLabels; // reused, so steady frames allocate nothing
    std::vector<bool> scratchFlags;
    int refreshedStyle = -1, refreshedKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePillsWidget)
};
