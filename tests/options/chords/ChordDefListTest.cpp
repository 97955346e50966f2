/*
 * Drives the list of chord definitions through a ListBox, and its row component alone, down to
 * painted pixels. Clicks go to a row and on to the model, which edits the fixture's definitions in
 * place, refreshes the box and reports the change; the fixture keeps a copy of each list sent. The
 * remaining tests check the row's static helpers for symbol text, columns and line fitting, then
 * compare what a row paints with what is expected of it. Tests that measure text load the embedded
 * typefaces first.
 */
#include "look/HarmoFonts.h"
#include "look/LookTestSupport.h"
#include "look/ReadableText.h"
#include "look/ToggleSwitch.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "options/chords/ChordDefListModel.h"
#include "options/chords/ChordDefRowComponent.h"
#include "support/LookContextParent.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

namespace
{
// Bit n of the mask is the note n semitones above the root: 0x091 has bits 0, 4 and 7, a major
// triad, and 0x089 has bits 0, 3 and 7, a minor one.
ChordDefinition shape (std::uint16_t mask, const juce::String& id, bool on)
{
    ChordDefinition d;
    d.id = id;
    d.mask = mask;
    d.on = on;
    return d;
}

struct ListFixture : ::testing::Test
{
    ListFixture()
    {
        box.setModel (&model);
        box.setRowHeight (44);
        // Six rows of height, since the box makes components only for rows in view.
        box.setBounds (0, 0, 700, 6 * 44);
        // A copy of the whole list, so a test can look at the state sent at the time even after
        // later edits.
        model.onChanged = [this]
        { sent.push_back (definitions); };
        model.onEdit = [this] (int r)
        { edits.push_back (r); };
    }
    // The model is declared after the box and destroyed before it, so the box must let go of it
    // first.
    ~ListFixture() override { box.setModel (nullptr); }

    ChordDefRowComponent& row (int index)
    {
        auto* r = dynamic_cast<ChordDefRowComponent*> (box.getComponentForRowNumber (index));
        EXPECT_NE (r, nullptr);
        return *r;
    }

    void click (ChordDefRowComponent& r, juce::Point<int> at)
    {
        r.mouseUp (LookTestSupport::mouseAt (r, at.toFloat()));
    }

    std::vector<ChordDefinition> definitions;
    juce::ListBox box;
    ChordDefListModel model { definitions, box };
    std::vector<std::vector<ChordDefinition>> sent;
    std::vector<int> edits;
};
} // namespace

TEST_F (ListFixture, SwitchingOneOnSwitchesOffTheSameShapeElsewhereAndSwitchingOffLeavesTheRest)
{
    definitions = { shape (0x091, "a", true), shape (0x089, "other", true), shape (0x091, "b", false), shape (0x091, "c", false) };
    box.updateContent();

    // Entries 0, 2 and 3 share the mask 0x091, and only one of a shape may stay on, so turning on
    // 2 turns off 0. Entry 1 has another mask and keeps its state.
    model.toggle (2);
    EXPECT_TRUE (definitions[2].on);
    EXPECT_FALSE (definitions[0].on);
    EXPECT_FALSE (definitions[3].on);
    EXPECT_TRUE (definitions[1].on) << "another shape";

    model.toggle (2);
    EXPECT_FALSE (definitions[2].on);
    EXPECT_FALSE (definitions[0].on) << "switching off switches nothing back on";
    EXPECT_TRUE (definitions[1].on);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_FALSE (sent[1][2].on);
    EXPECT_FALSE (row (2).shown().on) << "the row was refreshed";
}

TEST_F (ListFixture, RowClicksReachTheirActionsAndTheSwitchTakesNearMisses)
{
    definitions = { shape (0x091, "a", true), shape (0x089, "b", true) };
    box.updateContent();
    auto& r = row (1);
    const auto a = r.areas();
    ASSERT_FALSE (a.toggle.isEmpty());

    click (r, { a.toggle.getX() - 3, a.toggle.getCentreY() }); // 3 px outside the switch
    EXPECT_FALSE (definitions[1].on);
    click (r, a.text.getCentre());
    EXPECT_EQ (sent.size(), 1u) << "the text does nothing";
    click (row (1), a.scope.getCentre());
    EXPECT_TRUE (definitions[1].session);
    click (row (1), a.edit.getCentre());
    EXPECT_EQ (edits, (std::vector<int> { 1 }));
    click (row (1), a.remove.getCentre());
    ASSERT_EQ (definitions.size(), 1u);
    EXPECT_EQ (definitions[0].id, "a");

    click (row (0), a.remove.getCentre()); // the last one: the row goes with it
    EXPECT_TRUE (definitions.empty());
    ASSERT_FALSE (sent.empty());
    EXPECT_TRUE (sent.back().empty()) << "the empty list is sent";
    EXPECT_EQ (box.getComponentForRowNumber (0), nullptr);
}

TEST_F (ListFixture, ARowNoLongerInTheListDoesNothing)
{
    definitions = { shape (0x091, "a", true) };
    box.updateContent();
    for (const int stale : { -1, 1, 5 })
    {
        model.toggle (stale);
        model.toggleScope (stale);
        model.remove (stale);
        model.edit (stale);
    }
    EXPECT_TRUE (sent.empty());
    EXPECT_TRUE (edits.empty());
    EXPECT_EQ (model.refreshComponentForRow (1, false, nullptr), nullptr);
}

TEST (ChordDefRowComponent, TheKeyboardShowsTheVoicingElseTheMasksBitsAndFadesWhenOff)
{
    struct Case
    {
        std::uint16_t mask;
        std::vector<int> voicing;
        bool on;
        std::set<int> keys;
        float alpha;
    };
    // A voicing replaces the mask's keys: 0, 16, 19 spreads the triad over two octaves though the
    // mask says 0, 4, 7. Without one the set bits are the keys, so 0x489 gives 0, 3, 7 and 10.
    const Case cases[] {
        { 0x091, { 0, 16, 19 }, true, { 0, 16, 19 }, 1.0f },
        { 0x091, {}, true, { 0, 4, 7 }, 1.0f },
        { 0x489, {}, false, { 0, 3, 7, 10 }, 0.42f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        ChordDefRowComponent row;
        auto d = shape (c.mask, "x", c.on);
        d.voicing = c.voicing;
        row.show (d);
        EXPECT_EQ (row.keyboard().notes, c.keys);
        EXPECT_NEAR (row.keyboard().getAlpha(), c.alpha, 1.0f / 255.0f); // a component keeps its alpha in a byte
        EXPECT_EQ (row.keyboard().octaves, 3);
    }
}

TEST (ChordDefRowComponent, ASlashDefinitionNamesItsBassAsADegreeAboveTheRoot)
{
    const auto triad = ChordDetector::detect (std::vector<int> { 60, 64, 67 });
    const std::vector<int> firstInversion { 64, 67, 72 }; // C/E: the root 8 semitones above the bass
    const auto inverted = ChordDictionary::fromReading (ChordDetector::detect (firstInversion), firstInversion);
    // The definition counts from its bass: 72 - 64 = 8 semitones up to the root. The cases below
    // change only this offset and the slash.
    ASSERT_EQ (inverted.root, 8);

    struct Case
    {
        const char* what;
        int root;
        bool slash;
        const char* text;
    };
    // The bass lies 12 less the offset above the root: 8 gives 4, the third, and 4 gives 8, the
    // #5. Offsets wrap at the octave, so 16 counts as 4.
    const Case cases[] {
        { "root position", 0, true, "" },
        { "root offset 4: the bass is interval 8 seen from the root", 4, true, "/#5" },
        { "root offset 8: the bass is the third", 8, true, "/3" },
        { "slash switched off", 8, false, "" },
        { "root offset 16 is offset 4", 16, true, "/#5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto d = inverted;
        d.root = c.root;
        d.slash = c.slash;
        EXPECT_EQ (ChordDefRowComponent::symbolText (d), triad.suffix + c.text);
    }
}

TEST (ChordDefRowComponent, ColumnsAreTakenFromBothEndsAsFarAsTheWidthAllows)
{
    // Traced from both ends with a margin of 10. Left: switch 10 to 48, gap 12, keyboard 60 to
    // 256, gap 12, text from 268. Right: remove 634 to 690, gap 4, edit 590 to 630, gap 10, scope
    // 502 to 580, gap 10, text up to 492.
    const auto wide = ChordDefRowComponent::areasFor ({ 0, 0, 700, 44 });
    EXPECT_EQ (wide.toggle, juce::Rectangle<int> (10, 11, 38, 21));
    EXPECT_EQ (wide.keyboard, juce::Rectangle<int> (60, 7, 196, 30));
    EXPECT_EQ (wide.remove, juce::Rectangle<int> (634, 5, 56, 34));
    EXPECT_EQ (wide.edit, juce::Rectangle<int> (590, 5, 40, 34));
    EXPECT_EQ (wide.scope, juce::Rectangle<int> (502, 12, 78, 20));
    EXPECT_EQ (wide.text, juce::Rectangle<int> (268, 5, 224, 34));

    // The options window at its smallest: the keyboard gives the texts their room, then goes.
    struct Case
    {
        int rowWidth, keyboardWidth, textWidth;
    };
    // The text column ends 208 px before the row's end and the keyboard starts at 60, so 526
    // leaves 526 - 208 - 60 = 258: 126 for the keyboard, 12 between and 120 for the text. One
    // pixel less and the text gets all 257.
    const Case cases[] {
        { 560, 160, 120 }, // 292 beside the fixed columns: the keyboard narrows
        { 526, 126, 120 }, // the narrowest keyboard
        { 525, 0, 257 },   // too narrow to read: the texts take its place
        { 352, 0, 84 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rowWidth);
        const auto a = ChordDefRowComponent::areasFor ({ 0, 0, c.rowWidth, 44 });
        EXPECT_EQ (a.keyboard.getWidth(), c.keyboardWidth);
        EXPECT_EQ (a.text.getWidth(), c.textWidth);
        EXPECT_EQ (a.remove.getWidth(), 56);
        EXPECT_FALSE (a.scope.intersects (a.edit) || a.scope.intersects (a.text) || a.text.intersects (a.keyboard));
    }

    // Too narrow even for the remove button: margins, switch and gap leave it 120 - 20 - 38 - 12 =
    // 50 of its 56 px.
    const auto narrow = ChordDefRowComponent::areasFor ({ 0, 0, 120, 44 });
    EXPECT_EQ (narrow.text.getWidth(), 0);
    EXPECT_TRUE (narrow.keyboard.isEmpty());
    EXPECT_EQ (narrow.remove.getWidth(), 120 - 20 - 38 - 12) << "the actions before the keyboard";
}

TEST (ChordDefRowComponent, ALineThatDoesNotFitShrinksThenDropsWholePiecesBehindAnEllipsis)
{
    // Loaded before a font is made, so the widths measured here are those of the embedded face.
    HarmoFonts::loadEmbeddedTypefaces();
    const auto font = LookContext::defaults().uiMonoFont (14.0f, 500);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const juce::String degrees = "1" + dot + "4" + dot + "5" + dot + "b7" + dot + "9";
    const auto widthOf = [&font] (const juce::String& s)
    { return font.getStringWidthFloat (s); };

    struct Case
    {
        const char* what;
        juce::String text, separator, tail;
        float width;
        juce::String expected; // empty: the whole text, perhaps in a smaller font
    };
    // From 14 px the font may shrink to 11, about 79 % of its width. So 0.9 of the full width is
    // met by shrinking alone, while 0.7 and less also need something dropped. Separator and tail
    // are given per case, as the symbol splits at the slash and the degrees at the dot.
    const Case cases[] {
        { "fits as it is", "7sus4/5", "/", ellipsis, widthOf ("7sus4/5") + 1.0f, {} },
        { "fits once a little smaller", "7sus4/5", "/", ellipsis, widthOf ("7sus4/5") * 0.9f, {} },
        { "the bass drops whole", "7sus4/5", "/", ellipsis, widthOf ("7sus4/5") * 0.7f, "7sus4" + ellipsis },
        { "degrees drop whole from the end", degrees, dot, dot + ellipsis, widthOf (degrees) * 0.6f, "1" + dot + "4" + dot + "5" + dot + ellipsis },
        { "one piece too long keeps what fits", "maj13", "/", ellipsis, widthOf ("maj13") * 0.5f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fitted = ChordDefRowComponent::fitLine (c.text, font, c.width, 11.0f, c.separator, c.tail);
        EXPECT_LE (fitted.font.getStringWidthFloat (fitted.text), c.width);
        EXPECT_GE (fitted.font.getHeight(), 11.0f);
        EXPECT_LE (fitted.font.getHeight(), font.getHeight());
        // An empty expectation allows either the whole text or, for a single long piece, its first
        // characters with an ellipsis.
        if (c.expected.isNotEmpty())
            EXPECT_EQ (fitted.text, c.expected);
        else if (fitted.text != c.text)
            EXPECT_TRUE (fitted.text.endsWith (ellipsis) && c.text.startsWith (fitted.text.dropLastCharacters (1))) << fitted.text;
        if (fitted.text != c.text)
            EXPECT_EQ (fitted.font.getHeight(), 11.0f) << "the font shrinks as far as it may before anything drops";
    }
}

TEST (ChordDefRowComponent, ARowTooNarrowForItsSymbolDrawsTheFittedLineNotACutOne)
{
    HarmoFonts::loadEmbeddedTypefaces();
    LookContextParent host;
    ChordDefRowComponent row;
    host.addAndMakeVisible (row);

    const std::vector<int> notes { 55, 60, 65, 67, 70, 74 }; // a suspended ninth over its fifth
    auto d = ChordDictionary::fromReading (ChordDetector::detect (notes), notes);
    d.on = true;
    row.show (d);
    // A row whose text column holds 60 % of the symbol.
    const auto symbol = ChordDefRowComponent::symbolText (d);
    const auto full = LookContext::of (row).uiMonoFont (14.0f, 500);
    // At 352 the text gets 84 px, so the columns beside it take 268 px whatever the symbol. Adding
    // 60 % of the symbol's width forces a drop, since shrinking to 11 px only reaches about 79 %.
    const int fixedColumns = 352 - ChordDefRowComponent::areasFor ({ 0, 0, 352, 44 }).text.getWidth(); // no keyboard this narrow
    const int rowWidth = fixedColumns + (int) (full.getStringWidthFloat (symbol) * 0.6f);
    row.setBounds (0, 0, rowWidth, 44);
    host.setSize (rowWidth, 44);
    const auto text = row.areas().text;
    ASSERT_GT (full.getStringWidthFloat (symbol), (float) text.getWidth()) << symbol << " must not fit for the test to mean anything";

    // The row's first line, painted, against the fitted line painted alone where the row puts it.
    const auto painted = LookTestSupport::render (row).getClippedImage (text.withHeight (19));
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto fitted = ChordDefRowComponent::fitLine (symbol, full, (float) text.getWidth(), 11.0f, "/", ellipsis);
    // Had the fitted line kept the whole symbol, the comparison would say nothing about dropped
    // pieces.
    ASSERT_NE (fitted.text, symbol);
    juce::Image expected (juce::Image::ARGB, text.getWidth(), 19, true);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colour (LookContext::of (row).theme().textPrimary));
        g.setFont (fitted.font);
        g.drawText (fitted.text, expected.getBounds(), juce::Justification::centredLeft, false);
    }
    // createCopy turns the clipped view of the row into an image of its own.
    EXPECT_TRUE (LookTestSupport::sameImage (painted.createCopy(), expected)) << "drew something else than " << fitted.text;
}

TEST (ChordDefRowComponent, ADefinitionsSwitchShowsItsKnobOnEveryAccentInBothThemes)
{
    // A white accent (the Mobile layout's) once made a white pill with an invisible knob.
    for (const auto accent : { 0xFFFFFFFFu, 0xFFFFD60Au, 0xFFFF5B5Bu, 0xFF5B8CFFu, 0xFF16161Au })
        for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
            for (const bool on : { true, false })
            {
                SCOPED_TRACE (juce::String::toHexString (accent) + (mode == Theme::Mode::dark ? " dark" : " light") + (on ? " on" : " off"));
                LookContextParent host;
                host.context.setTheme (Theme::make (mode, AccentPaint { accent, {} }));
                ChordDefRowComponent row;
                host.addAndMakeVisible (row);
                row.show (shape (0x091, "x", on));
                row.setBounds (0, 0, 700, 44);
                host.setSize (700, 44);

                // The row painted on the faceplate its list sits on.
                const auto& theme = host.context.theme();
                juce::Image image (juce::Image::ARGB, 700, 44, true);
                {
                    juce::Graphics g (image);
                    g.fillAll (juce::Colour (theme.faceplate));
                    // The row is rendered apart and laid over the faceplate, so see-through parts
                    // get the colour a user sees.
                    g.drawImageAt (LookTestSupport::render (row), 0, 0);
                }
                const auto sw = row.areas().toggle;
                // The knob's centre is half the switch's height from its end. With the switch at
                // 10 to 48 and 21 high that is x 38 when on and 20 when off; the bare track is
                // read 6 px in from the other end.
                const int knobX = on ? sw.getRight() - sw.getHeight() / 2 : sw.getX() + sw.getHeight() / 2;
                const int trackX = on ? sw.getX() + 6 : sw.getRight() - 6;
                const auto knob = image.getPixelAt (knobX, sw.getCentreY()), track = image.getPixelAt (trackX, sw.getCentreY());
                // The bar is lower when off: 1.2 is enough there, while an on switch must reach
                // kMarkContrast.
                EXPECT_GE (ReadableText::contrastRatio (knob, track), on ? ReadableText::kMarkContrast : 1.2f) << "knob " << knob.toString() << " on " << track.toString();
                EXPECT_EQ (knob, ToggleSwitch::knobColour (on, theme)) << "the row draws the switch every other switch is";
                // Pictures are kept for the white accent only; the 8 px of surroundings still lie
                // within the 700 by 44 row.
                if (accent == 0xFFFFFFFFu)
                    EXPECT_TRUE (keepTestPicture (image.getClippedImage (sw.expanded (8)).createCopy(), juce::String ("options/definition-switch-white-") + (mode == Theme::Mode::dark ? "dark-" : "light-") + (on ? "on" : "off") + ".png"));
            }
}
