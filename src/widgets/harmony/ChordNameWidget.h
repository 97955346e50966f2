#pragma once

#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AlternatesPopover;

/** The canvas widget "chordName": the chord being played as a large chord symbol, as a Roman
    numeral in the canvas's global key, as both, or as the symbol with the other readings under it.

    The text under the pointer is a button: a click opens an `AlternatesPopover` listing every way
    the chord can be named, whose picks reach the main window through `onZirovUzielRequest`.
    Texts are recomposed on every state but the widget repaints only when one changed; every size
    is derived while painting, so there is no `resized`.
    [[ message_thread ]]
*/
class ChordNameWidget final : public VizWidget
{
public:
    enum Mode : int
    {
        symbolMode = 0,
        numeralMode = 1,
        bothMode = 2,
        alternatesMode = 3
    };
    static constexpr int kNumModes = 4;
    static constexpr const char* kModeAttribute = "zirovUzielMode";

    /** The settings choice texts, by mode. */
    static juce::StringArray modeChoices();

    explicit ChordNameWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();
    ~ChordNameWidget() override;

    ChordResult chord;      // the last state's reading
    std::vector<int> notes; // the last state's sounding notes, ascending
    int zirovUzielMode = symbolMode;
    juce::String symbolText, numeralText;
    juce::StringArray alternates;  // other readings' names, filled in alternatesMode only
    juce::Rectangle<int> glyphBox; // the clickable text as last painted, widget coordinates
    bool hovered = false;
    bool popoverOpen = false;

    void setMusicState (const MusicState& state) override;
    void writeSettings (juce::XmlElement& element) const override;
    /** A missing attribute keeps the mode; text that is no number reads 0; then 0..3. The texts
        of a new mode follow with the next state. */
    void readSettings (const juce::XmlElement& element) override;
    bool usesMidi() const override { return true; }
    bool isChordHoldLabel() const override { return true; }
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return true; }
    void refreshNoteNames() override { refreshText(); }

    /** Recomposes symbol, numeral and alternates from `chord` and `notes`; repaints only when
        one of them changed. */
    void refreshText();

    /** Clamps to 0..3 and repaints when the mode changes. */
    void setMode (int mode);

    /** glyphBox grown by 6 px sideways and 4 px up and down; empty while the box is. */
    juce::Rectangle<int> hitArea() const;

    /** Builds the popover for the current chord and shows it in a call-out box pointing at the
        clickable text. */
    void openAlternates();

    /** The popover opened from this widget while it exists (for its owner's tests and tools). */
    AlternatesPopover* openPopover() const;

    /** The size, at most `size`, at which `text` fits on one line in maxWidth (no lower bound),
        given the font it is drawn in at `size`; the size unchanged for an empty text or a size or
        width that is not positive. */
    static float shrinkToWidth (const juce::Font& font, const juce::String& text, float size, float maxWidth);

    /** Where `text` lands when drawn in `area` (at the origin) with this justification: centred
        horizontally; bottom, top or centred vertically. Empty for empty text. */
    static juce::Rectangle<int> glyphBoxIn (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::Font fontFor (float size, int weight) const;
    void setHovered (bool shouldHover);

    juce::Component::SafePointer<juce::Component> popover;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChordNameWidget)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordNameWidget)
};
