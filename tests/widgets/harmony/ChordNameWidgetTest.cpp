/*
 * Exercises a chord label widget from the notes it receives to the pixels it paints and the clicks
 * it accepts. Setting a music state or refreshing the note names composes the symbol, numeral and
 * alternates; painting then fits the text and stores its glyph box; hovering, the underline and
 * the popover all work from that box. Tests that use the mouse or the box therefore set a size and
 * a state and paint first. The settings tests cover the mode as an XML attribute and as a row in
 * an editor that can outlive the widget.
 */
#include "HarmonyTestSupport.h"

#include "widgets/harmony/AlternatesPopover.h"
#include "widgets/harmony/ChordNameWidget.h"

#include "canvas/SettingsStack.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "music/NoteNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::String kDegreeSign = juce::String::charToString ((juce::juce_wchar) 0x00b0);

MusicState stateOf (const std::vector<int>& notes) { return makeMusicState (notes, notes, 0, {}); }

/** How many pixels of a row band are close to a colour. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    // The band is clipped to the image, so a strip that reaches past the edge counts only the
    // pixels that exist.
    for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
        for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Each channel may differ by at most 39, which lets antialiased edges count: a red of
            // 200 matches 239 but not 240. Nearly transparent pixels are ignored whatever their
            // colour.
            if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40 && std::abs (p.getBlue() - colour.getBlue()) < 40 && p.getAlpha() > 60)
                ++n;
        }
    return n;
}

} // namespace

TEST (ChordNameWidget, ComposesSymbolNumeralAndAlternates)
{
    struct Case
    {
        const char* what;
        std::vector<int> notes;
        int mode, keyIndex, noteNames;
        juce::String symbol, numeral;
        juce::StringArray alternates;
        const char* ownName = nullptr; // replaces the reading's name before it reaches the widget
    };
    // Keys from 0 are major, counted in semitones from C, so C is IV in key 7, which is G. Key 21
    // is A minor, 12 plus the 9 semitones from C to A, where C becomes bIII. A name supplied with
    // the reading is kept only when key and note name style are both 0; in key 7 "Mine" gives way
    // to "C".
    const Case cases[] {
        { "C major in C", { 60, 64, 67 }, 0, 0, -1, "C", "I", {} },
        { "the reading's own name at key and style 0", { 60, 64, 67 }, 0, 0, 0, "Mine", "I", {}, "Mine" },
        { "renamed once the key is not C", { 60, 64, 67 }, 0, 7, 0, "C", "IV", {}, "Mine" },
        { "solfege", { 60, 64, 67 }, 0, 0, 1, "Do", "I", {} },
        { "C major in A minor", { 60, 64, 67 }, 1, 21, -1, "C", "bIII", {} },
        { "diminished below the tonic", { 59, 62, 65 }, 1, 0, -1, "Bdim", "vii" + kDegreeSign, {} },
        { "bass on the fifth", { 55, 60, 64 }, 2, 0, -1, "C/G", "I/V", {} },
        { "one reading only", { 60, 64, 67 }, 3, 0, -1, "C", "I", {} },
        { "two alternates", { 60, 65, 67 }, 3, 0, -1, "Csus4", "Isus4", { "Fsus2/C", "G7sus4/C" } },
        { "alternates in the key", { 61, 66, 68 }, 3, 1, -1, "Dbsus4", "Isus4", { "Gbsus2/Db", "Ab7sus4/Db" } },
        { "alternates only in mode 3", { 60, 65, 67 }, 2, 0, -1, "Csus4", "Isus4", {} },
        { "no chord", { 60 }, 3, 0, -1, "", "", {} },
        { "nothing", {}, 1, 0, -1, "", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChordNameWidget widget (noMidiHub());
        widget.zirovUzielMode = c.mode;
        widget.keyIndex = c.keyIndex;
        widget.noteNames = c.noteNames;

        auto state = stateOf (c.notes);
        if (c.ownName != nullptr)
            state.chord.givenName = c.ownName;
        // Mode, key and note names are set before this call because it composes the texts that are
        // compared below.
        widget.setMusicState (state);

        EXPECT_EQ (widget.symbolText, c.symbol);
        EXPECT_EQ (widget.numeralText, c.numeral);
        EXPECT_EQ (widget.alternates, c.alternates);
    }
}

TEST (ChordNameWidget, NoteNameChangesRecomposeAtOnce)
{
    ChordNameWidget widget (noMidiHub());
    widget.noteNames = 0;
    widget.setMusicState (stateOf ({ 61, 65, 68 }));
    ASSERT_EQ (widget.symbolText, "Db");

    // Assigning the key does not touch the texts; refreshNoteNames recomposes them from the state
    // the widget already holds. The same three notes go from Db to C#, the fifth degree of F
    // sharp, without a new music state.
    widget.keyIndex = 6;
    widget.refreshNoteNames();
    EXPECT_EQ (widget.symbolText, "C#");
    EXPECT_EQ (widget.numeralText, "V");
}

TEST (ChordNameWidget, RepaintsOnlyWhenATextChanged)
{
    // The widget's own repaint requests are counted, not the paints a display delivers: those
    // also come from exposures and other windows, and late on a loaded machine.
    ChordNameWidget widget (noMidiHub());
    widget.setBounds (0, 0, 300, 160);
    widget.setVisible (true);
    // The first chord is set before the counter is attached, so composing it is not counted as a
    // repaint.
    widget.setMusicState (stateOf ({ 60, 64, 67 }));
    HarmonyTest::RepaintCounter repaints (widget);

    const auto repaintsOf = [&repaints] (const std::function<void()>& step)
    {
        // The counter keeps running through the whole test, so each step is measured as a
        // difference.
        const auto before = repaints.count();
        step();
        return repaints.count() - before;
    };

    // 48, 64, 67, 72 is still C, E, G over a C bass, so symbol and numeral come out the same and
    // nothing needs drawing.
    EXPECT_EQ (repaintsOf ([&]
                           { widget.setMusicState (stateOf ({ 48, 64, 67, 72 })); }),
               0)
        << "another voicing of the same chord";
    EXPECT_GT (repaintsOf ([&]
                           { widget.setMusicState (stateOf ({ 60, 63, 67 })); }),
               0);
    // The chord is C minor by now and its symbol stays the same in A minor, so this repaint can
    // only come from the numeral.
    EXPECT_GT (repaintsOf ([&]
                           {
                               widget.keyIndex = 21;
                               widget.refreshNoteNames(); }),
               0)
        << "only the numeral changes";
    // The key is unchanged since the last refresh, so recomposing gives equal texts and must not
    // ask for a repaint.
    EXPECT_EQ (repaintsOf ([&]
                           { widget.refreshNoteNames(); }),
               0);
}

TEST (ChordNameWidget, ReadsTheModeLeniently)
{
    struct Case
    {
        const char* text; // null: no attribute
        int before, expected;
    };
    // A missing attribute keeps the mode the widget had, while one that is present but not a
    // number reads as 0. Numbers are cut to whole ones and then limited to 0 to 3: 1.9 gives 1, 7
    // gives 3 and -4 gives 0. The starting mode differs from the expected one wherever a change is
    // due, so a read that did nothing would fail.
    const Case cases[] {
        { "2", 0, 2 },
        { " 3 ", 0, 3 },
        { nullptr, 2, 2 },
        { "abc", 2, 0 },
        { "", 3, 0 },
        { "7", 0, 3 },
        { "-4", 3, 0 },
        { "99999999999", 0, 3 },
        { "-99999999999999999999", 3, 0 },
        { "4294967297", 0, 3 }, // wraps to 1 if read into 32 bits
        { "1.9", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(missing)");
        ChordNameWidget widget (noMidiHub());
        widget.zirovUzielMode = c.before;

        juce::XmlElement element ("Widget");
        // Null leaves the attribute out entirely, which is a different case from the empty string.
        if (c.text != nullptr)
            element.setAttribute (ChordNameWidget::kModeAttribute, c.text);
        widget.readSettings (element);
        EXPECT_EQ (widget.zirovUzielMode, c.expected);
    }
}

TEST (ChordNameWidget, WritesTheModeItReads)
{
    for (int mode = 0; mode < ChordNameWidget::kNumModes; ++mode)
    {
        ChordNameWidget a (noMidiHub()), b (noMidiHub());
        a.zirovUzielMode = mode;
        // The reader starts one mode further on, wrapping from 3 to 0, so it can match the writer
        // only by really reading the element.
        b.zirovUzielMode = (mode + 1) % ChordNameWidget::kNumModes;

        juce::XmlElement element ("Widget");
        a.writeSettings (element);
        // The attribute name is spelled out here instead of using kModeAttribute, so renaming the
        // constant fails the test before it orphans the modes in saved layouts. The default of -1
        // tells a missing attribute from mode 0.
        EXPECT_EQ (element.getIntAttribute ("zirovUzielMode", -1), mode);
        b.readSettings (element);
        EXPECT_EQ (b.zirovUzielMode, mode);
    }
}

TEST (ChordNameWidget, SettingsRowSetsTheModeAndSurvivesTheWidget)
{
    // Held by pointer so that the widget can be destroyed while its editor is still alive.
    auto widget = std::make_unique<ChordNameWidget> (noMidiHub());
    int changes = 0;
    auto editor = widget->createSettingsEditor ([&changes]
                                                { ++changes; });
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    ASSERT_NE (stack, nullptr);

    const auto& rows = stack->getRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_TRUE (rows[0].isGroup);
    EXPECT_EQ (rows[0].title, "Display");
    EXPECT_EQ (rows[1].label->getText(), "Label");
    auto* combo = dynamic_cast<juce::ComboBox*> (rows[1].control);
    ASSERT_NE (combo, nullptr);
    ASSERT_EQ (combo->getNumItems(), 4);
    EXPECT_EQ (combo->getItemText (3), "Symbol + alternates");

    // The synchronous notification runs the change handler before the call returns, so the results
    // can be checked on the next line.
    combo->setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (widget->zirovUzielMode, 3);
    EXPECT_EQ (changes, 1);

    // Undo or a layout switch deletes the widget while the inspector still shows the editor.
    widget.reset();
    // Index 1 differs from the selected 3, so the combo box does send a change. The handler has to
    // notice that the widget is gone: it neither writes the mode nor reports a change, and the
    // count stays at 1.
    combo->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
}

TEST (ChordNameWidget, ShrinksTextToTheWidth)
{
    HarmoFonts::loadEmbeddedTypefaces();
    const auto font = HarmoFonts::sans ({}, 40.0f, 600);
    const juce::String text ("C7(b9,#11)/E");
    const auto natural = font.getStringWidthFloat (text);
    // Keeps the fixed rooms of 37 and 1 pixels below well under the natural width, so they really
    // force a smaller size.
    ASSERT_GT (natural, 100.0f);

    // Unchanged where there is nothing to fit.
    EXPECT_EQ (ChordNameWidget::shrinkToWidth (font, text, 40.0f, natural + 1.0f), 40.0f);
    // Empty text, a zero height and a room of zero or less each return the height as given, which
    // avoids dividing by nothing or producing a negative size.
    EXPECT_EQ (ChordNameWidget::shrinkToWidth (font, {}, 40.0f, 1.0f), 40.0f);
    EXPECT_EQ (ChordNameWidget::shrinkToWidth (font, text, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ (ChordNameWidget::shrinkToWidth (font, text, 40.0f, 0.0f), 40.0f);
    EXPECT_EQ (ChordNameWidget::shrinkToWidth (font, text, 40.0f, -5.0f), 40.0f);

    // A fitted size makes the text as wide as the room, down to a single pixel.
    for (const auto room : { natural - 1.0f, natural / 2.0f, 37.0f, 1.0f })
    {
        SCOPED_TRACE (room);
        const auto size = ChordNameWidget::shrinkToWidth (font, text, 40.0f, room);
        EXPECT_LT (size, 40.0f);
        // The tolerance is 3 percent of the room but never less than a pixel: 1.11 pixels at a
        // room of 37, and 1 at a room of 1.
        EXPECT_NEAR (HarmoFonts::sans ({}, size, 600).getStringWidthFloat (text), room, juce::jmax (1.0f, room * 0.03f));
    }
}

TEST (ChordNameWidget, GlyphBoxFollowsTheMeasuredText)
{
    HarmoFonts::loadEmbeddedTypefaces();
    const auto font = HarmoFonts::sans ({}, 30.0f, 600);
    const juce::String text ("Am7");
    // Width and height are rounded up, so the box does not cut off a partly covered last pixel.
    const auto w = (int) std::ceil (font.getStringWidthFloat (text));
    const auto h = (int) std::ceil (font.getHeight());
    ASSERT_GT (w, 10);

    struct Case
    {
        juce::Rectangle<int> area;
        juce::Justification justification;
        juce::Rectangle<int> expected;
    };
    // Odd leftovers are halved with integer division, which truncates toward zero. In the last
    // case the leftover is negative, so the box starts left of the area and keeps its full width:
    // a text 45 wide in 10 pixels would start at -17.
    const Case cases[] {
        { { 0, 0, 200, 100 }, juce::Justification::centred, { (200 - w) / 2, (100 - h) / 2, w, h } },
        { { 0, 0, 201, 101 }, juce::Justification::centred, { (201 - w) / 2, (101 - h) / 2, w, h } },
        { { 0, 0, 200, 60 }, juce::Justification::centredBottom, { (200 - w) / 2, 60 - h, w, h } },
        { { 0, 0, 200, 60 }, juce::Justification::centredTop, { (200 - w) / 2, 0, w, h } },
        { { 0, 0, 10, 8 }, juce::Justification::centred, { (10 - w) / 2, (8 - h) / 2, w, h } }, // wider than the area
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (ChordNameWidget::glyphBoxIn (font, text, c.area, c.justification), c.expected);
    }

    EXPECT_TRUE (ChordNameWidget::glyphBoxIn (font, {}, { 0, 0, 100, 100 }, juce::Justification::centred).isEmpty());
    // At this height the text measures less than a pixel each way, and rounding up still leaves a
    // box of 1 by 1.
    const auto tiny = ChordNameWidget::glyphBoxIn (font.withHeight (0.2f), ".", { 0, 0, 100, 100 }, juce::Justification::centred);
    EXPECT_EQ (tiny.getWidth(), 1);
    EXPECT_EQ (tiny.getHeight(), 1);
}

TEST (ChordNameWidget, PaintStoresTheClickableBoxOfEachMode)
{
    HarmoFonts::loadEmbeddedTypefaces();

    struct Case
    {
        int mode;
        std::vector<int> notes;
        float size;
        int weight;
        juce::Rectangle<int> area; // where the clickable text sits
        juce::Justification justification;
        const char* text;
    };
    // 300 x 100: the full-height sizes are clamp(60, 18, 320) and clamp(45, 16, 320) / clamp(40, ...).
    const Case cases[] {
        { 0, { 60, 64, 67 }, 60.0f, 600, { 0, 0, 300, 100 }, juce::Justification::centred, "C" },
        { 1, { 60, 64, 67 }, 60.0f, 600, { 0, 0, 300, 100 }, juce::Justification::centred, "I" },
        { 2, { 60, 64, 67 }, 45.0f, 600, { 0, 0, 300, 58 }, juce::Justification::centredBottom, "C" },
        { 3, { 60, 64, 67 }, 40.0f, 600, { 0, 0, 300, 52 }, juce::Justification::centredBottom, "C" },
        { 2, {}, 60.0f, 400, { 0, 0, 300, 100 }, juce::Justification::centred, "--" },
        { 3, {}, 60.0f, 400, { 0, 0, 300, 100 }, juce::Justification::centred, "--" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        SCOPED_TRACE (c.text);
        ChordNameWidget widget (noMidiHub());
        widget.setSize (300, 100);
        widget.zirovUzielMode = c.mode;
        widget.setMusicState (stateOf (c.notes));
        // The image is not used; painting is what fills in glyphBox.
        paintedImage (widget);

        // Rebuilds the font the paint should have chosen, so a wrong size, weight, band or
        // alignment shows up as a different box.
        const auto font = HarmoFonts::sans ({}, c.size, c.weight);
        EXPECT_EQ (widget.glyphBox, ChordNameWidget::glyphBoxIn (font, c.text, c.area, c.justification));
        EXPECT_FALSE (widget.glyphBox.isEmpty());
    }
}

TEST (ChordNameWidget, ANarrowWidgetShrinksEverythingAndStillPaints)
{
    HarmoFonts::loadEmbeddedTypefaces();
    for (const auto mode : { 0, 1, 2, 3 })
    {
        ChordNameWidget widget (noMidiHub());
        widget.setSize (13, 120);
        widget.zirovUzielMode = mode;
        // These notes have two alternates, so mode 3 must fit its extra line into the narrow width
        // as well.
        widget.setMusicState (stateOf ({ 60, 65, 67 }));
        paintedImage (widget);
        // maxWidth is 1 pixel, so the text box is one or two pixels wide.
        EXPECT_LE (widget.glyphBox.getWidth(), 2) << mode;
    }
}

TEST (ChordNameWidget, UnderlinesWhileHoveredOrWhileThePopoverIsOpen)
{
    HarmoFonts::loadEmbeddedTypefaces();
    const auto accent = juce::Colour (LookContext::defaults().theme().accent); // standing nowhere: the default look

    ChordNameWidget widget (noMidiHub());
    widget.setSize (300, 100);
    widget.setMusicState (stateOf ({ 60, 64, 67 }));
    // This first paint is only for the glyph box, which tells where the underline will be.
    paintedImage (widget);
    const auto box = widget.glyphBox;
    // Three pixel rows directly below the text, so the glyphs themselves are not counted.
    const juce::Rectangle<int> underline (box.getX(), box.getBottom(), box.getWidth(), 3);

    const auto underlined = [&] (bool hover, bool open)
    {
        // The flags are set directly, so each cause of the underline is tested alone, without
        // mouse events or a real popover.
        widget.hovered = hover;
        widget.popoverOpen = open;
        return pixelsNear (paintedImage (widget), underline, accent);
    };

    EXPECT_EQ (underlined (false, false), 0);
    // The bounds are loose because dash ends are blended: for a box 40 wide, more than 10 matching
    // pixels are needed here, and the dashed check below allows fewer than 33.
    EXPECT_GT (underlined (true, false), box.getWidth() / 4);
    EXPECT_GT (underlined (false, true), box.getWidth() / 4);
    // Dashed: 3 on, 3 off, so about half the line is lit.
    EXPECT_LT (underlined (false, true), box.getWidth() * 3 / 4 + 3);
}

TEST (ChordNameWidget, HoverFollowsTheHitArea)
{
    HarmoFonts::loadEmbeddedTypefaces();
    ChordNameWidget widget (noMidiHub());
    widget.setSize (300, 100);
    EXPECT_TRUE (widget.hitArea().isEmpty()) << "nothing painted yet";
    // With an empty hit area even the centre of the widget must not count as hovered.
    widget.mouseMove (mouseAt (widget, { 150.0f, 50.0f }));
    EXPECT_FALSE (widget.hovered);

    widget.setMusicState (stateOf ({ 60, 64, 67 }));
    paintedImage (widget);
    const auto box = widget.glyphBox;

    struct Case
    {
        juce::Point<int> at;
        bool hovered;
    };
    // The hit area is the glyph box grown by 6 pixels at the sides and 4 above and below, with
    // right and bottom edges exclusive. For a box from x 100 to 140 the columns 94 to 145 are
    // inside, while 93 and 146 are not.
    const Case cases[] {
        { box.getCentre(), true },
        { { box.getX() - 6, box.getY() - 4 }, true }, // the grown area's top-left is inside
        { { box.getX() - 7, box.getCentreY() }, false },
        { { box.getRight() + 5, box.getBottom() + 3 }, true }, // the last pixel inside
        { { box.getRight() + 6, box.getCentreY() }, false },   // right edge outside
        { { box.getCentreX(), box.getBottom() + 4 }, false },  // bottom edge outside
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        widget.mouseMove (mouseAt (widget, c.at.toFloat()));
        EXPECT_EQ (widget.hovered, c.hovered);
    }

    // The last case left the widget not hovered, so it is hovered again first; otherwise the exit
    // check would pass without testing anything.
    widget.mouseMove (mouseAt (widget, box.getCentre().toFloat()));
    widget.mouseExit (mouseAt (widget, { 0.0f, 0.0f }));
    EXPECT_FALSE (widget.hovered);
}

TEST (ChordNameWidget, PressesThatDoNotOpenThePopover)
{
    HarmoFonts::loadEmbeddedTypefaces();

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool onText, withHandler, opens;
    };
    // Only a plain left press on the text with a handler set opens the popover. Each later row
    // changes one condition of the first, so a failure points at that condition.
    const Case cases[] {
        { "left click on the text", juce::ModifierKeys::leftButtonModifier, true, true, true },
        { "right click", juce::ModifierKeys::rightButtonModifier, true, true, false },
        { "control click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), true, true, false },
        { "outside the text", juce::ModifierKeys::leftButtonModifier, false, true, false },
        { "no handler", juce::ModifierKeys::leftButtonModifier, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChordNameWidget widget (noMidiHub());
        widget.setSize (300, 100);
        // The handler does nothing; having one set is what allows the popover to open.
        if (c.withHandler)
            widget.onZirovUzielRequest = [] (const VizWidget::ZirovUzielRequest&) {};
        widget.setMusicState (stateOf ({ 60, 64, 67 }));
        paintedImage (widget);

        // The text is a single centred letter in 300 by 100 pixels, so the point 2, 2 lies well
        // outside its hit area.
        const auto at = c.onText ? widget.glyphBox.getCentre() : juce::Point<int> (2, 2);
        widget.mouseDown (mouseAt (widget, at.toFloat(), c.mods));
        EXPECT_EQ (widget.popoverOpen, c.opens);
        // The flag and the component lookup must agree, since the underline depends on the flag
        // alone.
        EXPECT_EQ (widget.openPopover() != nullptr, c.opens);

        if (auto* box = widget.openPopover() != nullptr ? widget.openPopover()->findParentComponentOfClass<juce::CallOutBox>() : nullptr)
            box->dismiss();
        // Dismissing a call-out box only posts a message. The box closes, and popoverOpen is
        // cleared, once messages are pumped, so this must come before the check and before the
        // widget is destroyed.
        pumpMessages();
        EXPECT_FALSE (widget.popoverOpen);
    }
}
