#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/glow/Halo.h"

#include <functional>
#include <map>

/** A grid of square note pads laid out like a drum-pad controller: the bottom-left pad is the
    base note (C2 by default) and notes rise to the right, then row by row upwards. Pads light with
    the notes that sound, brighter for louder ones; pressing a pad plays its note into the shared
    keyboard state, so it sounds and lights every keyboard like a played note. Dragging slides from
    pad to pad; each touch holds its own pad. Every pad held is released when the grid, the base
    note or the source changes and when the widget goes, so no note is left hanging.

    The keyboard state and the level lookup outlive the widget. [[ message_thread ]]; the own
    source's velocities and the lookup's are written by other threads and read without a lock.
*/
class PadGridWidget : public VizWidget
{
public:
    static constexpr int kMaxSide = 8;
    static constexpr int kPressVelocity = 100; // of 127

    static WidgetType widgetType();

    /** `levelOf` answers a sounding note's velocity (100 outside 0..127); null lights at 100. */
    PadGridWidget (juce::MidiKeyboardState& keyboardState, std::function<int (int note)> levelOf, WidgetMidiHub& midiHub);
    ~PadGridWidget() override;

    int columns() const noexcept { return cols; }
    int rowCount() const noexcept { return rows; }
    int base() const noexcept { return baseNote; }
    int labels = 0;   // 0 none, 1 pad numbers, 2 note names
    int colorMap = 0; // 0 the accent, 1..5 a ColorMaps index

    /** Both sides clamped to 1..8; a change releases every held pad and re-clamps the base. */
    void setGridSize (int columns, int rows);
    /** Clamped to 0 .. 128 − pads; a change releases every held pad. */
    void setBaseNote (int note);

    /** The pad's light, 0..1: a held pad's press, else the own source's or the main input's
        velocity of the note. */
    float litLevel01 (int note) const;

    /** The note of the pad under a point, or -1 (outside the grid, in a gap, above 127). */
    int noteAt (juce::Point<float> p) const;
    /** A pad's square, pad 0 bottom left. */
    juce::Rectangle<float> padBounds (int index) const;
    /** The source's name and " — waiting for device" while its own source is not connected,
        else empty. */
    juce::String waitingText() const;
    /** Notes held by the pointer, one per touch. */
    const std::map<int, int>& held() const noexcept { return heldPads; }

    void setMusicState (const MusicState& state) override;
    void audioTick() override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    bool followsChordHold() const override { return false; }
    void setDevice (const juce::String& id, const juce::String& name) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override { repaint(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    struct Geometry
    {
        float cell = 0.0f, gap = 0.0f, corner = 0.0f;
        juce::Rectangle<float> grid;
    };
    Geometry geometry() const;
    bool followsMainInput() const { return deviceId.isEmpty(); }
    juce::uint32 sourceGeneration() const;
    bool sourceConnected() const;
    juce::Colour padColour (float level) const;
    void press (const juce::MouseEvent& e);
    void releaseAll();
    juce::String labelOf (int index) const;
    juce::Font labelFont (float size, int weight) const;

    juce::MidiKeyboardState& keyboardState;
    std::function<int (int)> levelOf;
    int cols = 4, rows = 4, baseNote = 36;
    std::vector<int> notes;
    juce::uint32 shownGeneration = 0; // own source's generation at the last repaint
    std::map<int, int> heldPads;      // mouse source index → the note it holds down
    Bloom::Halo halo { Bloom::Profile::Cell };
    std::unique_ptr<juce::XmlElement> carried; // the element last read, for what a newer build wrote

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadGridWidget)
};
