#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "widgets/harmony/ChromaticStrip.h"

/** The twelve pitch classes as a strip of cells, the sounding ones and the chord root lit; newly
    struck pitch classes burst from the top of their cells. No settings of its own.
    [[ message_thread ]]
*/
class ChromaticStripWidget final : public VizWidget
{
public:
    static constexpr int kInset = 4;

    explicit ChromaticStripWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    ChromaticStrip strip;

    void setMusicState (const MusicState& state) override;
    void effectBursts (const MusicState&, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const override;
    bool usesMidi() const override { return true; }
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override;
    void fontFamilyChanged() override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromaticStripWidget)
};
