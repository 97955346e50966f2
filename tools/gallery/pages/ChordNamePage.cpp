// The chord name widget on a canvas in its four label modes (symbol, numerals in A minor and in
// C, both with a half-diminished numeral, symbol with alternates), one hovered, one with nothing
// playing; and the alternates popover open on a chord with YOURS, OFF and DETECTED rows beside
// the empty form.

#include "GalleryPage.h"

#include "canvas/WidgetCanvas.h"
#include "look/LookContext.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "widgets/harmony/AlternatesPopover.h"
#include "widgets/harmony/ChordNameWidget.h"

namespace
{
class ChordNamesOnCanvas final : public juce::Component
{
public:
    ChordNamesOnCanvas()
    {
        canvas.gutter = 8;
        addAndMakeVisible (canvas);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().bgBase)); }

    void resized() override
    {
        canvas.setBounds (getLocalBounds());
        // The widgets are placed at the first resize, when the canvas has its bounds; later calls
        // only resize the canvas and must not add them again.
        if (! canvas.frames.isEmpty())
            return;

        struct Placed
        {
            int mode, keyIndex;
            std::vector<int> notes;
            float gx, gy;
            bool hovered;
        };
        // Each widget takes 4 by 4 grid units, so the positions 0, 4, 8 across and 0, 4 down make
        // three columns and two rows without overlap. Notes are MIDI numbers: 52, 60, 67, 70 is E
        // C G Bb, a C7 with its third in the bass. An empty list means nothing is playing.
        const Placed placed[] {
            { 0, 0, { 52, 60, 67, 70 }, 0, 0, true },
            { 1, 21, { 60, 64, 67 }, 4, 0, false },
            { 2, 0, { 59, 62, 65, 69 }, 8, 0, false },
            { 3, 0, { 60, 65, 67 }, 0, 4, false },
            { 1, 0, { 59, 62, 65 }, 4, 4, false },
            { 0, 0, {}, 8, 4, false },
        };

        for (const auto& p : placed)
        {
            // The cast holds because the canvas's factory makes a ChordNameWidget whatever type
            // name it is given; a different widget would throw std::bad_cast.
            auto& widget = dynamic_cast<ChordNameWidget&> (*canvas.addWidget ("chordName", p.gx, p.gy, 4, 4, {}));
            widget.zirovUzielMode = p.mode;
            widget.keyIndex = p.keyIndex;
            widget.setMusicState (makeMusicState (p.notes, p.notes, 0, {}));
            widget.hovered = p.hovered;
        }
        canvas.relayout();
    }

private:
    WidgetCanvas canvas { [] (const juce::String&) -> std::unique_ptr<VizWidget>
                          { return std::make_unique<ChordNameWidget>(); } };
};

/** Two popovers in call-out boxes that are children of the page rather than desktop windows. */
class OpenPopovers final : public juce::Component
{
public:
    OpenPopovers()
    {
        const std::vector<int> notes { 60, 65, 67 };
        // C F G is ambiguous, as Csus4 or Fsus2 over C. The at() calls below need three readings
        // and throw if a change of notes yields fewer.
        const auto readings = ChordDetector::detectRanked (notes, 3);
        auto yours = ChordDictionary::fromReading (readings.at (2), notes);
        auto off = ChordDictionary::fromReading (readings.at (1), notes);
        // The second-ranked reading becomes the switched-off row and the third-ranked one, left
        // on, the user's own.
        off.on = false;

        auto reading = ChordDetector::detect (notes);
        // notes.front() % 12 is 60 % 12 = 0, the pitch class of C, the lowest note.
        const auto shown = ChordDictionary::labelFor (yours, notes.front() % 12, 0, 0);
        chordWidget.zirovUzielMode = ChordNameWidget::symbolMode;
        chordWidget.setMusicState (makeMusicState (notes, notes, 0, {}));
        // Assigned after setMusicState(), so the widget ends up with the same label that is passed
        // to the popover below.
        chordWidget.symbolText = shown;
        chordWidget.popoverOpen = true;
        emptyWidget.popoverOpen = true;

        withChord = std::make_unique<AlternatesPopover> (AlternatesPopover::buildContents (reading, notes, shown, 0, 0, { yours, off }));
        withChord->hoverIndex = 1;
        withoutChord = std::make_unique<AlternatesPopover> (AlternatesPopover::buildContents ({}, {}, {}, 0, 0, {}));

        // A CallOutBox takes its size from its content, so the popovers need their bounds before
        // resized() builds the boxes.
        for (auto* popover : { withChord.get(), withoutChord.get() })
            popover->setBounds (popover->preferredBounds());

        addAndMakeVisible (chordWidget);
        addAndMakeVisible (emptyWidget);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().bgBase)); }

    void resized() override
    {
        chordWidget.setBounds (20, 10, 340, 90);
        emptyWidget.setBounds (400, 10, 340, 90);
        // The boxes are built once, on the first resize, because they are placed within the page's
        // bounds and those are empty in the constructor.
        if (boxes.empty())
        {
            // Paint once so that the widgets know where their clickable text is.
            for (auto* w : { &chordWidget, &emptyWidget })
            {
                // The image itself is thrown away; what counts is the glyphBox that painting
                // leaves in the widget, which the boxes below point at.
                juce::Image scratch (juce::Image::ARGB, w->getWidth(), w->getHeight(), true);
                juce::Graphics g (scratch);
                w->paintEntireComponent (g, false);
            }
            // glyphBox is relative to its widget, while a box with a parent wants its target in
            // the parent's coordinates. Adding the widget's position converts it: a left edge of 5
            // in the widget at x = 20 becomes 25 on the page.
            boxes.push_back (std::make_unique<juce::CallOutBox> (*withChord, chordWidget.glyphBox + chordWidget.getPosition(), this));
            boxes.push_back (std::make_unique<juce::CallOutBox> (*withoutChord, emptyWidget.glyphBox + emptyWidget.getPosition(), this));
        }
    }

private:
    // Declared before the boxes, which refer to the popovers without owning them, so the boxes are
    // destroyed first.
    std::unique_ptr<AlternatesPopover> withChord, withoutChord;
    ChordNameWidget chordWidget, emptyWidget;
    std::vector<std::unique_ptr<juce::CallOutBox>> boxes;
};
} // namespace

GalleryPage chordNamePage()
{
    return { "chord-name", 900, 420, []
             { return std::make_unique<ChordNamesOnCanvas>(); } };
}

GalleryPage alternatesPopoverPage()
{
    return { "alternates-popover", 760, 360, []
             { return std::make_unique<OpenPopovers>(); } };
}
