// The options panel's two chord pages: Detection (how played notes become a chord name) and
// Chord definitions (capture a chord, label it in the embedded editor, the list of labels).
#include "options/OptionsPanel.h"

#include "options/OptionsLayout.h"
#include "options/chords/CaptureCard.h"

#include <cmath>

namespace
{
constexpr int kButtonHeight = 30, kKeyboardWidth = 196, kKeyboardHeight = 34;
// The list card stops growing at kShownRows rows. Three definitions give a list of 3 * 44 + 2 =
// 134 px, while six or more give 266 px.
constexpr int kListeningStrip = 74, kShownRows = 6, kListRowHeight = 44;

/** Centres a control of this width on a slot of what is left, overhanging it by half the
    shortfall when the slot is narrower. */
int centredOn (int slotX, int slotWidth, int width) { return slotX + (slotWidth - width) / 2; }
} // namespace

// Runs while the panel is still being constructed, as chordPage's initialiser. So it only stores
// lambdas over `this`, and each reads the panel's members when it is called. Copying the public
// callbacks here would capture them empty, because nobody can have set them yet.
ChordPages::Hooks OptionsPanel::chordPageHooks()
{
    ChordPages::Hooks hooks;
    hooks.relayout = [this]
    { reflowKeepingScroll(); };
    hooks.pageShowing = [this]
    { return currentPage == OptionsNav::chordDefinitions; };
    // Takes the capture rectangle from the last layout at call time, so the repaint follows the
    // card when it moves, and covers the dot row alone.
    hooks.repaintDots = [this]
    { content.repaint (CaptureCard::dotRow (cellRects.capture)); };
    hooks.captureActive = [this] (bool listening)
    {
        if (onChordCaptureActive)
            onChordCaptureActive (listening);
    };
    hooks.definitionsChanged = [this] (const std::vector<ChordDefinition>& list)
    {
        if (onChordDefinitionsChanged)
            onChordDefinitionsChanged (list);
    };
    return hooks;
}

// The set of rows depends on the switches as they stand now, so turning holdLastChord or
// holdLabelOnly shows or drops rows only at the next layout.
void OptionsPanel::layoutDetection (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Reading what you play");
    toggleRow (card, "Sustain pedal", "Hold notes lit while the pedal is down.", c.sustainPedal);
    toggleRow (card, "Hold last chord", "Keep the last chord on screen after you let go, until you play again.", c.holdLastChord);
    if (c.holdLastChord.on)
    {
        toggleRow (card, "Only hold the label", "Freeze just the chord name. The keys, notes and staff keep following your hands.", c.holdLabelOnly);
        // Fading applies to held notes, and with the label alone held there are none to fade.
        if (! c.holdLabelOnly.on)
            toggleRow (card, "Fade held notes", "Draw the held notes paler, the way sustained notes fade, so you can see nothing is being pressed.", c.fadeHeldNotes);
        toggleRow (card, "Keep bass note", "Play a bass note on its own, then a chord above it, and the bass stays in the chord. Single notes played one after another are left alone.", c.keepBassNote);
    }
    accentNoteRow (card, "Disagree with a name it lands on? Click the chord readout on the canvas, or add a definition on the next tab.", 0);
    card.end();
}

// Stacks the introduction, a card for the current stage and the list of definitions. The idle
// stage has no card of its own; its button sits in the introduction.
void OptionsPanel::layoutChordDefinitions (juce::Rectangle<int>& area)
{
    using Mode = DefinitionMode;
    auto& p = chordPage;
    const auto mode = p.stage().mode();
    const int W = juce::jmax (0, area.getWidth() - 2 * CardBuilder::kInset);
    const int x0 = area.getX() + CardBuilder::kInset;

    CardBuilder card (area, laidOut.chromes);
    card.begin ({});
    // A third of the inner width, kept within 120 to 170: a W of 300 gives 120, 450 gives 150 and
    // 720 gives 170.
    const int reserve = mode == Mode::idle ? juce::jmin (juce::jmax (W / 3, 120), 170) : 0;
    const auto reserved = accentNoteRow (card, "Play a chord and Tonarium names it. Where you disagree, name it yourself here -- a definition is stored as intervals, so it holds in every key.", reserve);
    // The offset is floored because it goes negative when the note is shorter than the button: a
    // height of 28 gives -0.5, which floors to -1 where a plain cast would give 0.
    if (mode == Mode::idle)
        put (p.addDefinitionButton, { reserved.getX(), reserved.getY() + (int) std::floor ((reserved.getHeight() - 29) / 2.0), reserved.getWidth(), kButtonHeight });
    card.end();

    if (mode == Mode::editing)
    {
        card.begin (p.stage().editingId().isEmpty() ? "New definition" : "Editing");
        // The editor is laid out first because its height decides how large a block the card must
        // set aside.
        const int h = p.definitionEditor.layoutInto (W, true);
        put (p.definitionEditor, card.block (h));
        card.end();
    }
    else if (mode == Mode::captured)
    {
        card.begin ({});
        const auto strip = card.block (CaptureCard::kStripHeight);
        // Starts as the strip alone and may grow downwards by the text band. The controls are
        // placed from the strip, so they stay put when it grows.
        cellRects.capture = { x0, strip.getY(), W, strip.getHeight() };
        const int h = juce::jmax (strip.getHeight(), 12);
        // Both offsets centre their control in the strip: with h at 60, the 30 px buttons start at
        // 15 and the 34 px keyboard at 13.
        const int buttonY = strip.getY() + 6 + (h - 42) / 2, keyboardY = strip.getY() + 6 + (h - 46) / 2;

        // From the right: each control takes a slot of what is left, then its gap.
        int rem = W;
        // With W at 600 the buttons land at x0 + 484, 388 and 276, leaving 260 for the keyboard.
        // The jmin calls keep `rem` from going below zero.
        auto fromRight = [&] (juce::Component& control, int width, int gap)
        {
            const int slot = juce::jmin (rem, width);
            put (control, { centredOn (x0 + rem - slot, slot, width), buttonY, width, kButtonHeight });
            rem -= slot;
            rem -= juce::jmin (gap, rem);
        };
        fromRight (p.addLabelButton, 116, 8);
        fromRight (p.cancelButton, 88, 8);
        fromRight (p.recaptureButton, 104, 16);
        // Must follow the buttons, since it takes what they left. The buttons' positions also
        // decide whether the text needs its own band.
        put (pageControls.captureKeyboard, { centredOn (x0, juce::jmin (rem, kKeyboardWidth), kKeyboardWidth), keyboardY, kKeyboardWidth, kKeyboardHeight });

        // Where the buttons leave the notes and the name too little room, they go in a band below.
        if (CaptureCard::textColumn (cellRects.capture, kKeyboardWidth, p.recaptureButton.getX()).getWidth() < CaptureCard::kMinTextColumn)
            cellRects.capture.setHeight (cellRects.capture.getHeight() + card.block (CaptureCard::kTextBand).getHeight());
        card.end();
    }
    else if (mode == Mode::listening)
    {
        card.begin ("Listening");
        const auto strip = card.block (kListeningStrip);
        cellRects.capture = { x0, strip.getY(), W, strip.getHeight() };
        const auto row = card.row (OptionsLayout::kRowHeight);
        // In a row 80 px wide the button keeps its 110 px and overhangs the slot by 15 px on each
        // side.
        const int slot = juce::jmin (row.getWidth(), 110);
        put (p.cancelButton, { centredOn (row.getRight() - slot, slot, 110), row.getCentreY() - kButtonHeight / 2, 110, kButtonHeight });
        card.end();
    }

    const int n = (int) p.definitions().size();
    card.begin ("Your definitions" + (n > 0 ? " (" + juce::String (n) + ")" : juce::String()));
    if (n == 0)
        put (p.definitionsEmptyLabel, card.block (OptionsLayout::wrappedTextHeight (uiFont (11.0f, 400), ChordPages::kEmptyText, juce::jmax (W, 80)) + 6));
    else
        put (p.definitionsList, card.block (juce::jmin (n, kShownRows) * kListRowHeight + 2));
    card.end();
}
