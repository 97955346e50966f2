#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "widgets/harmony/CircleOfFifthsChart.h"

/** The circle of fifths on the canvas: its chart lights the sounding pitch classes and, with the
    highlight switch, singles out the chord root; labels follow the global key's accidentals
    unless the user picked flats or sharps. Its effect hooks burst at the struck discs and stream
    along the chord's edges. Clicks do nothing (the chart gets no pick hook). [[ message_thread ]]
*/
class CircleOfFifthsWidget final : public VizWidget
{
public:
    explicit CircleOfFifthsWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    CircleOfFifthsChart chart;
    bool cofHighlightRoot = false;
    int cofAccidentals = -1; // -1 follow the key, 0 flats, 1 sharps

    void setMusicState (const MusicState& state) override;
    void effectBursts (const MusicState& state, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const override;
    void effectSustain (const MusicState& state, int style, std::vector<Fx::BurstSpec>& out) const override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override;
    void fontFamilyChanged() override;
    void resized() override;

    /** Sets the chart's sharps from cofAccidentals and the global key; repaints on a change. */
    void applyAccidentals();
    void setHighlightRoot (bool on);

private:
    std::vector<int> scratchPitchClasses; // reused by setMusicState, so a steady chord allocates nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleOfFifthsWidget)
};
