#pragma once

#include "look/IconTextButton.h"
#include "look/MiniKeyboard.h"
#include "look/SegmentedControl.h"
#include "music/ChordDefinition.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

/** Lets the user say what a captured chord should be called.

    Shows what the detector calls the captured notes next to what the user's definition will call
    them, and three panels that change the definition: the root, the quality, and the further
    tones with their spellings. A plain component without a window of its own: the chord label
    dialog and the options panel embed it. The host installs the callbacks, sets `nameStyle` and
    `keyIndex`, calls `setCapture`, asks `layoutInto` for the height it needs and reads
    `definition` and `sessionOnly` when `onSave` fires; the editor never writes the user's list.
    Takes no keyboard focus. [[ message_thread ]]
*/
class ZirovUzielEditor : public juce::Component
{
public:
    enum class Section
    {
        Root = 0,
        Quality = 1,
        Tones = 2
    };

    enum class CellKind
    {
        Root = 0,
        Quality = 1,
        Tone = 2,
        Spelling = 3
    };

    /** One entry of the summary row: a small-caps title over a value. */
    struct Chip
    {
        juce::Rectangle<int> bounds;
        juce::String title, value;
        Section kind = Section::Root; // the panel a click opens; the bass chip toggles instead
        int target = -1;              // -1 root and quality, the interval for tones, -2 the bass
        bool selected = false;
        bool struck = false;
    };

    /** One choice of the open panel. */
    struct Cell
    {
        juce::Rectangle<int> bounds;
        juce::String text;
        CellKind kind = CellKind::Root;
        int index = 0; // root offset, menu position, interval or spelling position (-1 "Auto")
        bool on = false;
        bool sounding = false; // dot top right: the note sounds
        bool absorbed = false; // dot top left: the printed symbol does not show this spelling
    };

    /** A titled run of the cells that follow it (TONES panel only). */
    struct Group
    {
        juce::Rectangle<int> bounds;
        juce::String title;
        int count = 0;
    };

    /** The qualities of the quality menu, in menu order. */
    static constexpr std::array<ChordQuality, 15> kQualities {
        ChordQuality::Major,
        ChordQuality::Minor,
        ChordQuality::Dominant7,
        ChordQuality::Major7,
        ChordQuality::Minor7,
        ChordQuality::MinorMajor7,
        ChordQuality::HalfDiminished7,
        ChordQuality::Diminished7,
        ChordQuality::Diminished,
        ChordQuality::Augmented,
        ChordQuality::Sus2,
        ChordQuality::Sus4,
        ChordQuality::Dominant7Sus4,
        ChordQuality::Major7Sus4,
        ChordQuality::Power,
    };

    /** Narrower widths are laid out as this one (the footer still uses the width given). */
    static constexpr int kMinLayoutWidth = 148;

    ZirovUzielEditor();
    ~ZirovUzielEditor() override;

    // Callbacks, each called only when set.
    std::function<void()> onLayoutChanged; // content rebuilt; the height may have changed
    std::function<void()> onChanged;       // the definition was edited by a click
    std::function<void()> onSave;
    std::function<void()> onCancel;
    std::function<void()> onRecapture; // the recapture box in the header was clicked

    // State. Hosts write the settings directly and then run rebuild(), resized(),
    // onLayoutChanged and a repaint; they read `definition`, `sessionOnly` and `notes`.
    std::vector<int> notes; // captured MIDI notes, ascending; the first is the bass
    ChordResult reading;    // the detector's own reading of the notes
    ChordDefinition definition;
    Section section = Section::Root;
    int selectedTone = -1; // interval 1..11 last picked in the TONES panel or its chip
    bool sessionOnly = false;
    bool roundedCorners = false;
    bool showHeader = true;
    int nameStyle = 0;
    int keyIndex = 0;
    int hoverCell = -1;
    int hoverChip = -1; // -2: the "+ ADD" box

    std::vector<Chip> chips;
    std::vector<Cell> cells;
    std::vector<Group> groups;
    juce::String panelTitle, helpText;

    // Layout, written by layoutInto (width, true).
    juce::Rectangle<int> headerArea, keyboardArea, recaptureArea, chipsArea, addBox, panelArea,
        panelTitleArea, helpArea, footerArea;

    MiniKeyboard miniKeyboard;
    SegmentedControl scopeControl;
    IconTextButton cancelButton { "Cancel" };
    IconTextButton saveButton { "Save" };

    /** Starts a new editing pass over captured notes and, when editing, the stored definition:
        the mask follows the notes, the rest of a stored definition stays as stored. */
    void setCapture (const std::vector<int>& capturedNotes, const std::optional<ChordDefinition>& stored);

    /** Spells with another naming style and key: when either differs, takes both, rebuilds, lays
        itself out again, calls onLayoutChanged and repaints; when both are equal, does nothing. */
    void setNaming (int style, int key);

    /** Rebuilds chips, cells, groups, panel title and help text from the definition, the open
        section and the selected tone, and enables Save for two or more captured pitch classes. */
    void rebuild();

    /** Lays the editor out for a width (narrower ones as kMinLayoutWidth); with apply, stores the
        rectangles and places the children. Returns the height the content needs either way. */
    int layoutInto (int width, bool apply);

    /** What the header's first readout shows: the detector's name, or "--" without a chord. */
    juce::String readingText() const;
    /** What the header's "Yours" readout shows: the label, or "--" below two pitch classes. */
    juce::String yoursText() const;
    /** The footer's note on the chosen scope. */
    juce::String scopeNote() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int bassPitchClass() const;
    bool clickCell (const Cell& cell);
    void afterEdit (bool edited);
    void updateHover (juce::Point<int> pos);

    void paintHeader (juce::Graphics& g);
    void paintChips (juce::Graphics& g);
    void paintAddBox (juce::Graphics& g);
    void paintPanel (juce::Graphics& g);
    void paintFooter (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZirovUzielEditor)
};
