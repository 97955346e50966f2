// The keyboard widget: its layout attributes, layout, music, wheels, frame tick and sustain pill.

#include "KeyboardWidgetTestSupport.h"
#include "support/LookContextParent.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"

#include "look/HarmoFonts.h"
#include "music/ChordHold.h"

using KeyboardTest::element;

namespace
{
// Both ends are inclusive: loops over it run to high itself, and 36..96 holds the key 96. The
// tests keep the pair in one value so that a mismatch in either end fails as one comparison.
struct Range
{
    int low, high;
};

Range rangeOf (const KeyboardWidget& w)
{
    return { w.kbLow, w.kbHigh };
}

// EXPECT_EQ needs this to compare two ranges. It sits in the same unnamed namespace as Range so
// that argument-dependent lookup finds it from inside the test framework.
bool operator== (Range a, Range b)
{
    return a.low == b.low && a.high == b.high;
}

// Lets a failed EXPECT_EQ print a range as 60..61 instead of a dump of its bytes.
std::ostream& operator<< (std::ostream& os, Range r)
{
    return os << r.low << ".." << r.high;
}
} // namespace

// Layout files are shared between users: every kb* value must land in its range, with text that
// is no number reading 0, huge numbers saturating and non-finite edges reading 0.
TEST (KeyboardWidget, ReadSettingsClampsEveryValueIntoItsRange)
{
    // One attribute is read per case. The value is text because that is what a layout holds, and
    // the getter widens to double so that whole-number and floating-point fields share one
    // comparison.
    struct Case
    {
        const char* name;
        juce::String value;
        std::function<double (const KeyboardWidget&)> field;
        double expected;
    };
    // These four getters serve several rows each; a field that needs another getter has it written
    // in its row.
    const auto low = [] (const KeyboardWidget& w)
    { return (double) w.kbLow; };
    const auto high = [] (const KeyboardWidget& w)
    { return (double) w.kbHigh; };
    const auto colour = [] (const KeyboardWidget& w)
    { return (double) w.kbKeyColor; };
    const auto edge = [] (const KeyboardWidget& w)
    { return (double) w.kbKeyEdge; };
    // Out-of-range values do not all go to the nearest limit: kbLabelPlacement 5 becomes 1, but
    // kbBendMode 2 becomes 0. kbLow stops at 126 so that a kbHigh of 127 can still lie above it.
    // "60 keys" reads as its leading 60, while "soft" has no leading number and reads 0.
    const Case cases[] {
        { "kbKeyColor", "-9", colour, -1 },
        { "kbKeyColor", "12", colour, 7 },
        { "kbKeyColor", "3", colour, 3 },
        { "kbKeyColor", "99999999999999999999", colour, 7 },
        { "kbBendRange", "0", [] (const KeyboardWidget& w)
          { return (double) w.kbBendRange; },
          1 },
        { "kbBendRange", "100", [] (const KeyboardWidget& w)
          { return (double) w.kbBendRange; },
          48 },
        { "kbBendMode", "2", [] (const KeyboardWidget& w)
          { return (double) w.kbBendMode; },
          0 },
        { "kbBendMode", "1", [] (const KeyboardWidget& w)
          { return (double) w.kbBendMode; },
          1 },
        { "kbLabelPlacement", "5", [] (const KeyboardWidget& w)
          { return (double) w.kbLabelPlacement; },
          1 },
        { "kbLabelPlacement", "-99999999999999999999", [] (const KeyboardWidget& w)
          { return (double) w.kbLabelPlacement; },
          0 },
        { "kbNoteLabelMode", "7", [] (const KeyboardWidget& w)
          { return (double) w.kbNoteLabelMode; },
          2 },
        { "kbKeyEdge", "1.7", edge, 1.0 },
        { "kbKeyEdge", "-0.5", edge, 0.0 },
        { "kbKeyEdge", "0.25", edge, 0.25 },
        { "kbKeyEdge", "nan", edge, 0.0 },
        { "kbKeyEdge", "inf", edge, 0.0 },
        { "kbKeyEdge", "-inf", edge, 0.0 },
        { "kbKeyEdge", "soft", edge, 0.0 },
        { "kbLow", "soft", low, 0 },
        { "kbLow", "-99999999999999999999", low, 0 },
        { "kbLow", "99999999999999999999", low, 126 },
        { "kbHigh", "99999999999999999999", high, 127 },
        { "kbHigh", "60 keys", high, 60 },
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + "=" + c.value);
        // A new widget for each row keeps a value read in one case from reaching the next.
        auto w = rig.make();
        w->setSize (800, 120);
        w->kbKeyEdge = 0.6f; // a non-number must read 0, not keep this
        w->readSettings (element ({ { c.name, c.value } }));
        // The exact comparison holds for the float field too, because 0, 0.25 and 1 have exact
        // binary forms and survive the widening to double.
        EXPECT_DOUBLE_EQ (c.field (*w), c.expected);
    }
}

TEST (KeyboardWidget, ReadSettingsPassesTheValuesOnToTheKeyboard)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->setSize (800, 120);
    // Each value differs from what a fresh widget writes (-1, 1, 0.0, 0 and 0 in this order), so a
    // keyboard left at those defaults would fail each check below.
    w->readSettings (element ({ { "kbKeyColor", "4" }, { "kbShowOctaves", "0" }, { "kbKeyEdge", "0.5" }, { "kbSustainFade", "1" }, { "kbBendMode", "1" } }));
    EXPECT_EQ (w->keyboard.keyColourMode, 4);
    EXPECT_FALSE (w->keyboard.showOctaves);
    EXPECT_FLOAT_EQ (w->keyboard.keyEdge, 0.5f);
    EXPECT_TRUE (w->keyboard.sustainFade);
    EXPECT_EQ (w->keyboard.bendMode, 1);
}

// kbHigh is judged against the kbLow read with it, not the one the widget had.
TEST (KeyboardWidget, TheRangeIsReadAsAPair)
{
    // The range before the read matters because a null low or high stands for an absent attribute,
    // and the stored end is then used in its place.
    struct Case
    {
        Range before;
        const char* low;
        const char* high;
        Range expected;
    };
    // A high that is not above the new low becomes low + 1. For "200" and "10", low is first
    // limited to 126, then 10 is not above it, so high becomes 127. The row starting at 21..40
    // shows that the old high of 40 must not hold back a new low of 100.
    const Case cases[] {
        { { 21, 108 }, "200", "10", { 126, 127 } },
        { { 21, 108 }, "-5", "300", { 0, 127 } },
        { { 21, 108 }, "60", "60", { 60, 61 } },
        { { 21, 108 }, "60", "50", { 60, 61 } },
        { { 21, 40 }, "100", "120", { 100, 120 } },
        { { 21, 108 }, "110", nullptr, { 110, 111 } }, // the stored high is not above the new low
        { { 21, 108 }, nullptr, "30", { 21, 30 } },
        { { 48, 72 }, nullptr, nullptr, { 48, 72 } },
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low != nullptr ? c.low : "-") + " " + (c.high != nullptr ? c.high : "-"));
        auto w = rig.make();
        w->setSize (800, 120);
        w->setRange (c.before.low, c.before.high);
        // Built by hand rather than with element, since an absent attribute has to be missing
        // altogether, not present with an empty text.
        juce::XmlElement e ("Widget");
        if (c.low != nullptr)
            e.setAttribute ("kbLow", c.low);
        if (c.high != nullptr)
            e.setAttribute ("kbHigh", c.high);
        w->readSettings (e);
        EXPECT_EQ (rangeOf (*w), c.expected);
        // The widget and its inner keyboard each hold the range. If they drifted apart, the layout
        // written back would no longer describe the keys on show.
        EXPECT_EQ (w->keyboard.getRangeStart(), c.expected.low);
        EXPECT_EQ (w->keyboard.getRangeEnd(), c.expected.high);
    }
}

// The two defaults differ on purpose: a new widget starts with the pill off, but reading a layout
// that does not mention it turns the pill on.
TEST (KeyboardWidget, AFreshWidgetHasNoPillButALayoutWithoutTheAttributeShowsIt)
{
    KeyboardRig rig;
    auto fresh = rig.make();
    fresh->setRange (36, 96);
    fresh->setSize (800, 120);
    EXPECT_FALSE (fresh->kbShowSustain);
    // From 36 to 96 there are 36 white keys, five octaves of seven and the top C, and 799 is the
    // width less one pixel. That gives 22.19 per key, 13.76 after the factor 0.62 and 34.4 after
    // 2.5, cut to 34.
    EXPECT_EQ (fresh->headerHeight(), 34) << "the labels above the keys: 2.5 x 0.62 x 799 / 36";
    // The hit area is set while painting and is empty before that, so without this paint the next
    // check would pass whatever the widget drew.
    paintedImage (*fresh);
    EXPECT_TRUE (fresh->sustainHitArea.isEmpty()) << "no pill drawn";

    fresh->readSettings (element ({ { "kbLow", "36" } }));
    EXPECT_TRUE (fresh->kbShowSustain);

    auto off = rig.make();
    off->readSettings (element ({ { "kbShowSustain", "0" } }));
    EXPECT_FALSE (off->kbShowSustain);
    // The pill was read as off just above, so this must turn it on again and cannot pass on a
    // leftover value.
    off->readSettings (element ({ { "kbShowSustain", "yes" } }));
    EXPECT_TRUE (off->kbShowSustain);
}

// The widget keeps the style name as text apart from the style its keyboard draws with. An unknown
// name therefore changes the drawing to the first style without being lost from the layout.
TEST (KeyboardWidget, AnUnknownStyleIsKeptAndWrittenBackWhileTheFirstOneShows)
{
    KeyboardRig rig;
    auto w = rig.make();
    EXPECT_EQ (w->kbStyle, "Console Light");

    // A known style other than the first is shown beforehand, so the unknown name has to bring the
    // keyboard back to the first style rather than leave it as it was.
    w->readSettings (element ({ { "kbStyle", "Neon" } }));
    EXPECT_EQ (w->keyboard.style.kind, KeyboardStyle::kNeon);

    w->readSettings (element ({ { "kbStyle", "Velvet Night" } }));
    EXPECT_EQ (w->kbStyle, "Velvet Night");
    EXPECT_EQ (w->keyboard.style.name, "Console Light");

    juce::XmlElement out ("Widget");
    // Writing the name of the style on show instead would turn Velvet Night into Console Light on
    // the next save.
    w->writeSettings (out);
    EXPECT_EQ (out.getStringAttribute ("kbStyle"), "Velvet Night");

    // Names match exactly.
    w->readSettings (element ({ { "kbStyle", "neon" } }));
    EXPECT_EQ (w->keyboard.style.name, "Console Light");
}

TEST (KeyboardWidget, WritesTheFifteenAttributesInOrderAndReadsThemBack)
{
    // All fifteen values differ from the defaults checked further down, so an attribute that is
    // dropped on reading or writing shows up in the text. The comparison is of the whole string,
    // which makes the attribute order part of what is tested.
    const juce::String golden = R"(<Widget kbLow="36" kbHigh="96" kbStyle="Graphite" kbKeyColor="3" kbShowSustain="1" kbShowNoteNames="0" kbNoteLabelMode="2" kbLabelPlacement="1" kbShowOctaves="0" kbKeyEdge="0.25" kbSustainFade="1" kbBendGlide="1" kbBendRange="12" kbBendMode="1" kbWheelStrips="1"/>)";

    KeyboardRig rig;
    auto w = rig.make();
    w->setSize (800, 120);
    w->readSettings (*juce::parseXML (golden));

    juce::XmlElement out ("Widget");
    w->writeSettings (out);
    // The format has to match the golden text: one line and no XML header. A line break alone
    // would fail the comparison.
    EXPECT_EQ (out.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), golden);

    // A fresh widget writes the defaults of a new keyboard.
    auto fresh = rig.make();
    juce::XmlElement defaults ("Widget");
    // The fresh widget has to write kbShowSustain="0" explicitly, because leaving it out would
    // bring the pill back on the next read.
    fresh->writeSettings (defaults);
    EXPECT_EQ (defaults.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Widget kbLow="21" kbHigh="108" kbStyle="Console Light" kbKeyColor="-1" kbShowSustain="0" kbShowNoteNames="1" kbNoteLabelMode="0" kbLabelPlacement="0" kbShowOctaves="1" kbKeyEdge="0.0" kbSustainFade="0" kbBendGlide="0" kbBendRange="2" kbBendMode="0" kbWheelStrips="0"/>)");
}

// The keyboard gets what is left after a column for the wheel strips on the left and a header
// across the top, so each expected strip and header also fixes the keyboard's bounds.
TEST (KeyboardWidget, StripHeaderAndKeyboardBoundsFollowTheSize)
{
    struct Case
    {
        const char* name;
        Range range;
        bool names, sustain, strips;
        int w, h;
        int strip, header;
    };
    // The strip values fit a fifth of the height held to 18..56: 40 gives 8, raised to 18, and 400
    // gives 80, lowered to 56. The pill headers fit 0.16 of the height held to 16..44: 200 gives
    // 32 and 300 gives 48, lowered to 44. With strips in the label case, 775 / 36 x 0.62 x 2.5 is
    // 33.4, hence 33 instead of 34.
    const Case cases[] {
        { "strips at 40 high are raised to 18", { 21, 108 }, false, false, true, 800, 40, 18, 0 },
        { "strips at 400 high are capped at 56", { 21, 108 }, false, false, true, 800, 400, 56, 0 },
        { "strips at 100 high", { 21, 108 }, false, false, true, 800, 100, 20, 0 },
        { "pill only, 50 high", { 21, 108 }, false, true, false, 800, 50, 0, 16 },
        { "pill only, 300 high", { 21, 108 }, false, true, false, 800, 300, 0, 44 },
        { "pill only, 200 high: 32", { 21, 108 }, false, true, false, 800, 200, 0, 32 },
        { "61 keys 800 wide", { 36, 96 }, true, false, false, 800, 120, 0, 34 },
        { "61 keys 800 wide, 60 high: half the height", { 36, 96 }, true, true, false, 800, 60, 0, 30 },
        { "labels too small for a header of their own", { 21, 108 }, true, false, false, 300, 120, 0, 24 },
        { "the font caps at 28: 70", { 48, 72 }, true, false, false, 2000, 400, 0, 70 },
        { "strips narrow the room for labels", { 36, 96 }, true, false, true, 800, 120, 24, 33 },
        { "no header at all", { 21, 108 }, false, false, false, 800, 120, 0, 0 },
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto w = rig.make();
        w->setRange (c.range.low, c.range.high);
        // The switches are written straight into the fields, without readSettings, so the size and
        // layout calls must come after them.
        w->kbShowNoteNames = c.names;
        w->kbShowSustain = c.sustain;
        w->kbWheelStrips = c.strips;
        w->setSize (c.w, c.h);
        w->resized();
        EXPECT_EQ (w->stripWidth(), c.strip);
        EXPECT_EQ (w->headerHeight(), c.header);
        EXPECT_EQ (w->keyboard.getBounds(), juce::Rectangle<int> (c.strip, c.header, c.w - c.strip, c.h - c.header));

        // The key width is worked out here from the white keys alone, since black keys lie over
        // them and take no width of their own. The range is counted to its last key included.
        int whites = 0;
        for (int n = c.range.low; n <= c.range.high; ++n)
            whites += HarmoKeyboardComponent::isBlackKey (n) ? 0 : 1;
        // One pixel of the width is kept back, and a key never gets narrower than 4. The narrowest
        // case here stays above that limit: 299 / 52 is 5.75.
        EXPECT_FLOAT_EQ (w->keyboard.getKeyWidth(), std::max (4.0f, (float) (c.w - c.strip - 1) / (float) whites));
    }
}

TEST (KeyboardWidget, KeyRectIsInWidgetCoordinatesAndEmptyOutsideTheRange)
{
    KeyboardRig rig;
    auto w = rig.make();
    // With strips and a header both present, the keyboard is offset in x and in y, so a rectangle
    // left in keyboard coordinates would fail the checks below.
    w->kbWheelStrips = true;
    w->kbShowSustain = true;
    w->setRange (36, 96);
    w->setSize (800, 150);

    const auto c4 = w->keyRect (60);
    EXPECT_EQ (c4, w->keyboard.keyRectangle (60) + w->keyboard.getPosition().toFloat());
    EXPECT_FLOAT_EQ (c4.getY(), (float) w->headerHeight());
    EXPECT_GE (c4.getX(), (float) w->stripWidth());
    EXPECT_LT (w->keyRect (61).getHeight(), c4.getHeight()) << "black keys are shorter";
    // 35 and 97 are the notes directly outside 36..96, which catches an end that is off by one.
    EXPECT_TRUE (w->keyRect (35).isEmpty());
    EXPECT_TRUE (w->keyRect (97).isEmpty());
}

TEST (KeyboardWidget, ChordNotesASemitoneApartTakeTwoLabelRows)
{
    struct Case
    {
        std::vector<int> notes;
        std::vector<int> rows; // by ascending note
    };
    // The third note of 60, 61, 62 returns to row 0, because its close neighbour already sits in
    // row 1; two rows are enough for a run of semitones. The length of rows is also the number of
    // labels expected, so 30 and 60 give one label.
    const Case cases[] {
        { { 60, 61 }, { 0, 1 } },
        { { 48, 64, 79 }, { 0, 0, 0 } },
        { { 60, 61, 62 }, { 0, 1, 0 } },
        { { 30, 60 }, { 0 } }, // below the range: no label
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        auto w = rig.make();
        w->setRange (36, 96);
        w->setSize (800, 120);
        w->setMusicState (HarmonyTest::state (c.notes));
        const auto labels = w->labelsAbove();
        // This must stop the test on a mismatch, since the loop below indexes rows by the number
        // of labels and would run past its end.
        ASSERT_EQ (labels.size(), c.rows.size());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ (labels[i].row, c.rows[i]) << labels[i].text;
    }
}

TEST (KeyboardWidget, LabelsNameNotesOrDegreesOfTheReading)
{
    struct Case
    {
        int mode;
        std::vector<int> notes;
        int note;
        const char* expected;
    };
    // Modes 0, 1 and 2 give letters, Roman degrees and plain degrees. The degree counts from the
    // root of the chord: in G B D the note 74 is V above G, although D is the second above C.
    const Case cases[] {
        { 0, { 60, 63, 67 }, 63, "Eb" },
        { 1, { 60, 63, 67 }, 63, "bIII" },
        { 2, { 60, 63, 67 }, 63, "b3" },
        { 1, { 67, 71, 74 }, 74, "V" },
        { 2, { 64 }, 64, "3" }, // one note: its degree above the tonic of the key (C)
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        auto w = rig.make();
        w->setSize (800, 120);
        w->kbNoteLabelMode = c.mode;
        w->setMusicState (HarmonyTest::state (c.notes));
        EXPECT_EQ (w->labelTextFor (c.note), c.expected) << "mode " << c.mode;
    }
}

TEST (KeyboardWidget, OnKeyLabelsGoToTheKeyboardAndRepaintOnlyChangedKeys)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->setRange (36, 96);
    // The widget needs its size and must be visible before the log is installed, as an invisible
    // component passes on no repaints.
    w->setSize (800, 120);
    w->setVisible (true);
    w->readSettings (element ({ { "kbLabelPlacement", "1" } }));
    w->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
    EXPECT_EQ (w->keyboard.keyLabels, (std::map<int, juce::String> { { 60, "C" }, { 64, "E" }, { 67, "G" } }));
    // The expected text is asked of NoteNames for the key, not for the three notes held, so the
    // reference width stays the same when the chord changes.
    EXPECT_EQ (w->keyboard.widestLabel, NoteNames::widestNameInKey (NoteNames::kLetters, 0));

    // Installed after the first chord, so the areas recorded belong to the change from 67 to 69
    // alone.
    RepaintLog keys (w->keyboard);
    w->setMusicState (HarmonyTest::state ({ 60, 64, 69 }));
    ASSERT_FALSE (keys.empty());
    const auto g4 = w->keyboard.keyRectangle (67).toNearestInt();
    const auto a4 = w->keyboard.keyRectangle (69).toNearestInt();
    // Just the top pixel row of each key has to be covered, which keeps the check independent of
    // how far down the repainted strip reaches. Both keys count: 67 loses its label and 69 gains
    // one.
    EXPECT_TRUE (keys.covered (g4.withHeight (1)) && keys.covered (a4.withHeight (1)));
    EXPECT_FALSE (keys.covered (w->keyboard.keyRectangle (40).toNearestInt().withHeight (1))) << "a strip, not the whole keyboard";

    w->readSettings (element ({ { "kbNoteLabelMode", "1" } }));
    EXPECT_EQ (w->keyboard.widestLabel, "bXIII");
}

// The frame loop drives the keyboard: a key pressed in the shared state shows after one tick,
// and the keyboard's own timer does nothing meanwhile.
TEST (KeyboardWidget, ANoteInTheSharedStateShowsAfterOneTickNotBefore)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->setRange (36, 96);
    w->setSize (800, 120);
    w->setVisible (true);
    EXPECT_TRUE (w->keyboard.externallyDriven);
    EXPECT_FALSE (w->keyboard.ownTimersRunning()) << "no timer of its own wakes the message thread";
    // This first tick takes up the state as it stands, so what the log sees later comes from the
    // new note.
    w->audioTick();

    RepaintLog keys (w->keyboard);
    rig.keys.noteOn (1, 64, 0.8f);
    const auto e4 = w->keyboard.keyRectangle (64).toNearestInt();
    // The note is already in the shared state here, but the keyboard must wait for the tick before
    // it asks for a repaint.
    EXPECT_FALSE (keys.covered (e4.withHeight (1)));

    w->keyboard.timerCallback(); // the base's poll timer while driven from outside
    EXPECT_TRUE (keys.empty());
    EXPECT_EQ (HarmoKeyboardComponent::findLit (w->keyboard.lastLit, 64), nullptr);

    w->audioTick();
    EXPECT_TRUE (keys.covered (e4.withHeight (1)));
    // The search is for this exact rectangle, the one the JUCE base class repaints for a key. A
    // larger area covering the key would satisfy covered but would not show that the base's poll
    // had run.
    const auto exactKey = w->keyboard.getRectangleForKey (64).getSmallestIntegerContainer();
    EXPECT_TRUE (std::find (keys.all().begin(), keys.all().end(), exactKey) != keys.all().end()) << "the base's own poll ran";
    EXPECT_NE (HarmoKeyboardComponent::findLit (w->keyboard.lastLit, 64), nullptr);

    keys.clear();
    w->audioTick();
    EXPECT_TRUE (keys.empty()) << "nothing changed: nothing repaints";

    // Drawn down: the lit key's face differs from its unlit neighbour's.
    keys.detach();
    // The log had to be detached before this, because its probe stands in for the keyboard's own
    // painting and draws nothing.
    const auto image = paintedImage (*w);
    const auto face = [&] (int note)
    {
        const auto r = w->keyRect (note);
        return image.getPixelAt ((int) r.getCentreX(), (int) r.getBottom() - 12);
    };
    EXPECT_NE (face (64), face (62));
}

// The audio thread moves the shared state on between the moment the window takes its music and
// the paint: the keys light from the music state given, as the chord name does, so a picture of a
// video take (placed where its music was taken in the sound) never shows keys before they sound.
TEST (KeyboardWidget, TheKeysLightFromTheMusicStateGivenNotFromTheSharedStateAtThePaint)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->setRange (36, 96);
    w->setSize (800, 120);
    w->setVisible (true);
    const auto face = [&w] (const juce::Image& image, int note)
    {
        const auto r = w->keyRect (note);
        return image.getPixelAt ((int) r.getCentreX(), (int) r.getBottom() - 12);
    };
    w->setMusicState (HarmonyTest::state ({}));
    w->audioTick();
    // The picture with no notes is the reference: each key is later compared with itself at rest,
    // so differences between neighbouring keys play no part.
    const auto rest = paintedImage (*w);

    rig.keys.noteOn (1, 60, 0.8f);
    w->setMusicState (HarmonyTest::state ({ 60 }));
    // The tick follows the music state, in the order a frame uses them, and the shared state is
    // changed after both.
    w->audioTick();
    rig.keys.noteOff (1, 60, 0.0f); // the next note reaches the shared state before the paint
    rig.keys.noteOn (1, 64, 0.8f);
    const auto taken = paintedImage (*w);
    EXPECT_NE (face (taken, 60), face (rest, 60)) << "the key of the music state taken is down";
    EXPECT_EQ (face (taken, 64), face (rest, 64)) << "a key the music state does not hold yet is up";

    // Once the music state catches up with the shared one, the light must move from 60 to 64.
    w->setMusicState (HarmonyTest::state ({ 64 }));
    w->audioTick();
    const auto next = paintedImage (*w);
    EXPECT_EQ (face (next, 60), face (rest, 60));
    EXPECT_NE (face (next, 64), face (rest, 64));
}

// The keyboard has two sources: the shared key state, and an override list filled from the
// widget's music state. The override is on when a device of its own is set, or when the state
// carries a latched chord, a kept bass or track notes.
TEST (KeyboardWidget, TheKeyboardFollowsTheStateUnlessTheMusicComesFromElsewhere)
{
    struct Case
    {
        const char* name;
        juce::String device;
        std::function<void (MusicState&)> mark;
        bool overrideOn;
    };
    // An empty device means the main input. The last three rows keep that input and change the
    // state alone, so each mark is shown to be enough by itself.
    const Case cases[] {
        { "the main input", {}, [] (MusicState&) {}, false },
        { "an own device", "hw:pads", [] (MusicState&) {}, true },
        { "a latched chord", {}, [] (MusicState& s)
          { s.chordLatched = true; },
          true },
        { "a kept bass", {}, [] (MusicState& s)
          { s.bassKept = true; },
          true },
        { "track notes", {}, [] (MusicState& s)
          { s.trackNotes = { 64 }; },
          true },
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto w = rig.make();
        w->setSize (800, 120);
        w->setDevice (c.device, c.device);
        auto state = HarmonyTest::state ({ 60, 64 });
        c.mark (state);
        w->setMusicState (state);
        EXPECT_EQ (w->keyboard.heldOverrideActive, c.overrideOn);
        if (c.overrideOn)
        {
            // The override takes the notes of the whole state: with track notes of 64 it still
            // holds both 60 and 64.
            EXPECT_EQ (w->keyboard.heldOverride, (std::vector<int> { 60, 64 }));
        }

        // Back to the main input with a plain state: the shared state shows again.
        w->setDevice ({}, {});
        // A plain state has to replace the marked one as well, since clearing the device does not
        // undo a latched chord or track notes.
        w->setMusicState (HarmonyTest::state ({ 60, 64 }));
        EXPECT_FALSE (w->keyboard.heldOverrideActive);
    }
}

// An empty override is still an override. That is why heldOverrideActive is a flag apart from the
// list: taking an empty list to mean the shared state would light the main input's keys on a
// widget that listens to another device.
TEST (KeyboardWidget, AnOwnDeviceWithNoNotesLightsNothing)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->setSize (800, 120);
    // The main input holds this key through the whole test, so it must stay dark while the other
    // device is chosen and show again once the device is cleared.
    rig.keys.noteOn (1, 60, 0.8f);
    w->setDevice ("hw:pads", "Pads");
    w->audioTick();
    EXPECT_TRUE (w->keyboard.heldOverrideActive);
    EXPECT_FALSE (w->keyboard.noteIsDown (60));
    EXPECT_TRUE (w->keyboard.lastLit.empty());

    w->setDevice ({}, {});
    w->audioTick();
    EXPECT_TRUE (w->keyboard.noteIsDown (60));
}

TEST (KeyboardWidget, HeldKeysRepaintOnlyWithSustainFade)
{
    for (const bool fade : { false, true })
    {
        SCOPED_TRACE (fade ? "fade on" : "fade off");
        KeyboardRig rig;
        auto w = rig.make();
        w->setRange (36, 96);
        w->setSize (800, 120);
        w->setVisible (true);
        w->kbShowNoteNames = false;
        w->readSettings (element ({ { "kbSustainFade", fade ? "1" : "0" }, { "kbShowNoteNames", "0" } }));
        // The first list holds the sounding notes and the second the keys physically down, so both
        // keys start as pressed.
        w->setMusicState (makeMusicState ({ 60, 64 }, { 60, 64 }, 0, {}));

        RepaintLog keys (w->keyboard);
        w->setMusicState (makeMusicState ({ 60, 64 }, { 60 }, 0, {})); // E is let go, the pedal holds it
        // The held keys reach the keyboard with fade on or off; what differs is whether the change
        // is worth a repaint.
        EXPECT_EQ (w->keyboard.heldKeys, (std::vector<int> { 60 }));
        const auto e4 = w->keyboard.keyRectangle (64).toNearestInt().withHeight (1);
        EXPECT_EQ (keys.covered (e4), fade);
    }
}

TEST (KeyboardWidget, ANewChordRepaintsTheHeaderOnlyInVblankMode)
{
    struct Case
    {
        LookContext::FramePace pace;
        bool onKeys;
        bool wholeWidget;
    };
    using enum LookContext::FramePace;
    // Repainting the header alone takes both a measured pace and labels above the keys; with
    // either one missing the whole widget is repainted.
    const Case cases[] {
        { measured, false, false },
        { fixedStep, false, true },
        { measured, true, true }, // labels on the keys: no header, the whole widget
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pace == fixedStep ? "fixed step" : "measured") + (c.onKeys ? " on keys" : " above"));
        KeyboardRig rig;
        auto w = rig.make();
        LookContextParent parent (*w);
        // The pace comes from the context of the parent, so it has to be set before the chord
        // change whose repaint is recorded.
        parent.context.setFramePace (c.pace);
        w->setRange (36, 96);
        w->setSize (800, 120);
        w->setVisible (true);
        // The pill is switched off by name, since a layout without the attribute would show it.
        w->readSettings (element ({ { "kbShowSustain", "0" }, { "kbLabelPlacement", c.onKeys ? "1" : "0" } }));
        w->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));

        // The same chord again changes nothing.
        RepaintLog log (*w);
        w->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
        EXPECT_TRUE (log.empty());

        w->setMusicState (HarmonyTest::state ({ 60, 65, 69 }));
        const auto whole = w->getLocalBounds();
        const auto header = juce::Rectangle<int> (0, 0, 800, w->headerHeight());
        // The log also receives areas from the child keyboard, so the test looks for one exact
        // rectangle in the list instead of comparing the list as a whole.
        const bool sawWhole = std::any_of (log.all().begin(), log.all().end(), [&] (auto r)
                                           { return r == whole; });
        EXPECT_EQ (sawWhole, c.wholeWidget);
        if (! c.wholeWidget)
        {
            EXPECT_TRUE (std::find (log.all().begin(), log.all().end(), header) != log.all().end());
        }
    }
}

// A chord is drawn faded when two things meet: the state is marked as held and the context's
// switch is on.
TEST (KeyboardWidget, FadedHeldChordsFollowTheHoldSwitchOfItsContext)
{
    KeyboardRig rig;
    auto w = rig.make();
    LookContextParent parent (*w);
    auto state = HarmonyTest::state ({ 60, 64 });
    // The notes are the same in all six steps, so setMusicState must read the switch even when the
    // chord is unchanged. The order off, on, off also shows that fading ends again.
    for (const bool held : { false, true })
        for (const bool on : { false, true, false })
        {
            SCOPED_TRACE (::testing::Message() << "held " << held << ", switch " << on);
            state.chordHeld = held;
            parent.context.setHoldOptions ({ .fadeHeld = on });
            w->setMusicState (state);
            EXPECT_EQ (w->keyboard.fadeHeld, on && held);
        }
}

TEST (KeyboardWidget, TheWheelMovesTheKeysOnlyWithGlideAndPastTheThreshold)
{
    struct Case
    {
        bool glide;
        int range;
        int bend;
        float expected;
    };
    // The two directions scale differently, because the wheel reaches -8192 but just 8191.
    // Dividing by 8191 both ways would give -2.00024 for a full bend down, outside the tolerance
    // of 0.0001.
    const Case cases[] {
        { true, 2, -8192, -2.0f },
        { true, 2, 8191, 2.0f },
        { true, 12, 4096, 12.0f * 4096.0f / 8191.0f },
        { false, 2, -8192, 0.0f },
        { true, 48, 0, 0.0f },
    };

    KeyboardRig rig;
    for (const auto& c : cases)
    {
        auto w = rig.make();
        w->readSettings (element ({ { "kbBendGlide", c.glide ? "1" : "0" }, { "kbBendRange", juce::String (c.range) } }));
        w->setWheels (c.bend, 0);
        // The raw wheel value is kept even with glide off; just the movement of the keys depends
        // on glide.
        EXPECT_EQ (w->bend, c.bend);
        EXPECT_NEAR (w->keyboard.bendSemitones, c.expected, 1e-4f) << c.bend;
    }

    // Changes under 0.002 semitones are no change.
    auto w = rig.make();
    // With a range of one semitone, a wheel step is 1 / 8191 of a semitone, fine enough to test
    // both sides of the threshold.
    w->readSettings (element ({ { "kbBendGlide", "1" }, { "kbBendRange", "1" } }));
    w->setWheels (4096, 0);
    const float shown = w->keyboard.bendSemitones;
    w->setWheels (4096 + 8, 0); // 8 / 8191 of a semitone
    EXPECT_EQ (w->keyboard.bendSemitones, shown);
    // This is 40 / 8191, about 0.0049 semitones from the position shown, and so past the
    // threshold.
    w->setWheels (4096 + 40, 0);
    EXPECT_NE (w->keyboard.bendSemitones, shown);

    // Turning glide off through the layout returns the keys at once.
    w->readSettings (element ({ { "kbBendGlide", "0" } }));
    // No new wheel message arrives and the wheel still stands at 4136, so reading the layout must
    // itself reset the keys.
    EXPECT_EQ (w->keyboard.bendSemitones, 0.0f);
}

TEST (KeyboardWidget, WheelMovesRepaintTheStripColumnOnly)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->readSettings (element ({ { "kbWheelStrips", "1" }, { "kbShowSustain", "1" } }));
    w->setSize (800, 150);
    w->setVisible (true);
    RepaintLog log (*w);

    w->setWheels (0, 64);
    // The column starts below the header and is as wide as the strips, here 30 for a height of
    // 150. The check wants it to be the one area recorded: a repaint of the keys or the pill on
    // each wheel message would fail it.
    const juce::Rectangle<int> column (0, w->headerHeight(), w->stripWidth(), 150 - w->headerHeight());
    EXPECT_EQ (log.all(), (std::vector<juce::Rectangle<int>> { column }));

    log.clear();
    w->setWheels (0, 64);
    EXPECT_TRUE (log.empty());
}

// The strips are painted: a full bend up fills the upper half of the bend lane with accent.
TEST (KeyboardWidget, TheBendBarGrowsFromTheCentreTowardsTheBend)
{
    HarmonyTest::WidgetPaintAs paintAs (HarmonyTest::solid (0xFF22C55E));
    KeyboardRig rig;
    auto w = rig.make();
    // With pill and names off there is no header, so the strips span the full height of 200 and
    // the sample positions count from the top of the widget.
    w->readSettings (element ({ { "kbWheelStrips", "1" }, { "kbShowSustain", "0" }, { "kbShowNoteNames", "0" } }));
    w->setSize (600, 200);
    const int strip = w->stripWidth(); // 40: lanes of 15 from x 3 and x 21
    ASSERT_EQ (strip, 40);

    for (const int bend : { 8191, -8192 })
    {
        w->setWheels (bend, 127);
        const auto image = paintedImage (*w);
        // The strips' middle is at 100, so 50 and 154 fall clearly into the upper and lower half.
        // The x of 10 lies in the first lane and 28 in the second.
        const int upper = 4 + 46, lower = 4 + 150;
        const auto accent = juce::Colour (0xFF22C55E);
        // Comparing with the sign of the bend checks both halves each time: the half towards the
        // bend is filled and the other one is not.
        EXPECT_EQ (HarmonyTest::near (image.getPixelAt (10, upper), accent, 8), bend > 0) << bend;
        EXPECT_EQ (HarmonyTest::near (image.getPixelAt (10, lower), accent, 8), bend < 0) << bend;
        EXPECT_TRUE (HarmonyTest::near (image.getPixelAt (28, lower), accent, 8)) << "full modulation fills its lane";
    }
}

TEST (KeyboardWidget, ClickingThePillTextFlipsSustainAndBeyondItDoesNothing)
{
    KeyboardRig rig;
    auto w = rig.make();
    w->readSettings (element ({ { "kbShowSustain", "1" }, { "kbShowNoteNames", "0" } }));
    w->setSize (800, 150);
    EXPECT_TRUE (w->sustainHitArea.isEmpty()) << "empty until painted";
    paintedImage (*w);
    const auto area = w->sustainHitArea;
    ASSERT_FALSE (area.isEmpty());
    EXPECT_EQ (area.getX(), 6);
    EXPECT_EQ (area.getHeight(), w->headerHeight());

    // Positions are in widget coordinates, the same as the hit area, so the edges can be tried to
    // the pixel.
    const auto click = [&] (int x, int y)
    {
        const juce::Point<float> p ((float) x, (float) y);
        w->mouseDown (mouseAt (*w, p));
    };

    click (area.getRight() - 2, 5); // on the text
    EXPECT_TRUE (rig.sustain);
    // A JUCE rectangle contains its left and top edges but not its right and bottom ones, which is
    // why this corner hits and getRight() misses.
    click (area.getX(), area.getY()); // the top-left corner counts
    EXPECT_FALSE (rig.sustain);
    click (area.getRight(), 5); // the right edge does not
    click (area.getRight() + 20, 5);
    EXPECT_FALSE (rig.sustain);
    // Four clicks were made and two lay on the pill. The count also catches a missed click that
    // sets the switch to the value it already has, which the flag alone would hide.
    EXPECT_EQ (rig.sustainSets, 2);

    // Without callbacks the pill draws off and ignores clicks.
    KeyboardWidget bare (rig.keys, {}, {}, noMidiHub());
    bare.readSettings (element ({ { "kbShowSustain", "1" } }));
    bare.setSize (800, 150);
    paintedImage (bare);
    bare.mouseDown (mouseAt (bare, bare.sustainHitArea.getCentre().toFloat()));
    EXPECT_EQ (rig.sustainSets, 2);
}

TEST (KeyboardWidget, ThePillShowsTheSwitchAsItIsWhenPainted)
{
    HarmonyTest::WidgetPaintAs paintAs (HarmonyTest::solid (0xFFFF5B5B));
    KeyboardRig rig;
    auto w = rig.make();
    w->readSettings (element ({ { "kbShowSustain", "1" }, { "kbShowNoteNames", "0" } }));
    w->setSize (800, 150); // header 24: dot of 9.6 at x 6
    // Paints anew on each call. The dot spans x 6 to 15.6, so pixel 11 is near its middle.
    const auto dotCentre = [&]
    { return paintedImage (*w).getPixelAt (11, 10); };

    rig.sustain = false;
    EXPECT_FALSE (HarmonyTest::near (dotCentre(), juce::Colour (LookContext::of (*w).theme().accent), 10));
    // The flag is changed behind the widget's back, with no click and no notice, so the right
    // colour can come just from asking the callback during the paint.
    rig.sustain = true;
    EXPECT_TRUE (HarmonyTest::near (dotCentre(), juce::Colour (LookContext::of (*w).theme().accent), 10));
}

TEST (KeyboardWidget, AFontChangeDrawsEveryLabelAgainAtOnceAsARestartWould)
{
    // The labels above the keys, the octave names in the keys' cached picture and the sustain
    // pill: after the window's widget font or the widget's own font changes, the widget paints
    // what a new one made with that font paints.
    HarmoFonts::loadEmbeddedTypefaces();
    // Without this typeface a substitute would be drawn and the pictures could agree for the wrong
    // reason, so the test stops here.
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("DejaVu Serif"));
    for (const auto ownFont : { false, true })
    {
        SCOPED_TRACE (ownFont ? "the widget's own font" : "the window's widget font");
        KeyboardRig rig;
        const auto settings = element ({ { "kbShowSustain", "1" }, { "kbShowOctaves", "1" } });
        // Both widgets go through the same steps here, so their pictures can differ just by the
        // font and by when it was set.
        const auto shown = [&] (std::unique_ptr<KeyboardWidget>& w, LookContextParent& parent)
        {
            parent.setSize (800, 120);
            w->setRange (36, 96);
            w->setBounds (0, 0, 800, 120);
            w->readSettings (settings);
            w->setVisible (true);
            w->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
            return paintedImage (parent);
        };

        auto widget = rig.make();
        LookContextParent parent (*widget);
        // This paint is needed for more than the comparison: it fills the cached key picture with
        // the old font, which the change must then throw away.
        const auto before = shown (widget, parent);

        if (ownFont)
            widget->fontFamily = "DejaVu Serif";
        else
            parent.context.values().widgetFamily = "DejaVu Serif";
        // The font was written straight into a field, so the widget has to be told. It gets no new
        // size, settings or music state before the next paint.
        widget->fontFamilyChanged();
        const auto after = paintedImage (parent);

        auto fresh = rig.make();
        LookContextParent freshParent (*fresh);
        // The fresh pair takes both font settings before its first paint, so nothing in it was
        // ever drawn with the old font.
        freshParent.context.values().widgetFamily = parent.context.values().widgetFamily;
        fresh->fontFamily = widget->fontFamily;
        fresh->fontFamilyChanged();
        const auto restarted = shown (fresh, freshParent);

        // The picture is written for a person to look at and no check reads it. Each of the two
        // cases has its own file name, so neither overwrites the other.
        const auto file = TestPaths::buildFolder().getChildFile ("test-output/widgets/keyboard-font-change-" + juce::String (ownFont ? "own" : "window") + ".png");
        file.getParentDirectory().createDirectory();
        // A JUCE file stream appends to a file that exists, so an earlier picture has to go first.
        file.deleteFile();
        if (juce::FileOutputStream out (file); out.openedOk())
            juce::PNGImageFormat().writeImageToStream (after, out);

        // This keeps the next check meaningful: if the font change had no visible effect, the two
        // later pictures would agree even with stale labels.
        EXPECT_GT (largestChannelDifference (before, after), 0) << "the font shows";
        EXPECT_EQ (largestChannelDifference (after, restarted), 0) << "every label drawn again";
    }
}
