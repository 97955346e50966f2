/*
 * Checks the outlines of single keys: the upper and lower rectangles a white key is split into,
 * the path of a lit key, and the sideways growth of black keys in the photographic look. Expected
 * values are worked out by hand from a full keyboard at 30 pixels a white key, laid out anew for
 * every test. Some tests then change style, size or orientation and derive new positions from the
 * key rectangles.
 */
#include "KeyboardTestSupport.h"

#include "look/WidgetPaint.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<float>;

class KeyShapesTest : public ::testing::Test
{
protected:
    void SetUp() override { keyboard.layOut (30.0f, 180); }

    KeyboardStyle styleAt (int index) { return KeyboardStyles::all()[(size_t) index]; }

    std::pair<Rect, Rect> silhouette (int note, float inset)
    {
        // Starts from rectangles that are not empty, so an empty result proves that the call
        // cleared them rather than left them alone.
        Rect upper { 1, 1, 1, 1 }, lower { 1, 1, 1, 1 };
        keyboard.keySilhouette (note, inset, upper, lower);
        return { upper, lower };
    }

    // Declared before the keyboard, which is constructed with it and must be destroyed first.
    juce::MidiKeyboardState state;
    RecordingKeyboard keyboard { state };
};

void expectRect (Rect actual, Rect expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << actual.toString() << " vs " << expected.toString();
}

TEST_F (KeyShapesTest, WhiteKeysSplitAroundTheirBlackNeighbours)
{
    // At key width 30 from A0: C4 at 690, C#4 at 707..728, D#4 at 742..763, E4 at 750,
    // A#0 at 24..45, C8 at 1530; black keys 126 long (0.7 of 180).
    struct Case
    {
        const char* what;
        int note;
        Rect upper, lower;
    };
    // With an inset of 0.6 on either side, the upper part of C4 is 707 - 690 - 1.2 = 15.8 wide. It
    // is 127 long, one more than the black keys, so it overlaps the lower part that starts at 126
    // and no gap can open between them. A black key takes no inset and has only a lower part.
    const Case cases[] {
        { "C ends before C sharp", 60, { 690.6f, 0, 707 - 690 - 1.2f, 127 }, { 690.6f, 126, 28.8f, 54 } },
        { "E starts after D sharp", 64, { 763.6f, 0, 780 - 763 - 1.2f, 127 }, { 750.6f, 126, 28.8f, 54 } },
        { "the lowest key keeps its own left edge", 21, { 0.6f, 0, 24 - 1.2f, 127 }, { 0.6f, 126, 28.8f, 54 } },
        { "the highest key keeps its own right edge", 108, { 1530.6f, 0, 28.8f, 127 }, { 1530.6f, 126, 28.8f, 54 } },
        { "a black key is its rectangle", 61, {}, { 707, 0, 21, 126 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto [upper, lower] = silhouette (c.note, 0.6f);
        expectRect (upper, c.upper);
        expectRect (lower, c.lower);
    }
}

TEST_F (KeyShapesTest, TheRangeEndsKeepTheirOwnEdgesWhenScrolled)
{
    // Scrolled one octave up, A0 lies left of the component; G#0 below it is outside the range.
    keyboard.setScrollButtonsVisible (true);
    // The 52 white keys need 1560 pixels, so a width of 600 leaves something to scroll.
    keyboard.setSize (600, 180);
    keyboard.setLowestVisibleKey (33);
    const auto a0 = keyboard.keyRectangle (21);
    ASSERT_LT (a0.getX(), 0.0f);
    const auto [upper, lower] = silhouette (21, 0.6f);
    // Note 20 is outside the range and must not cut into A0, whose left edge moves in by the inset
    // alone. On the right, A#0 still cuts it.
    EXPECT_NEAR (upper.getX(), a0.getX() + 0.6f, 1.0e-3f);
    EXPECT_NEAR (upper.getRight(), keyboard.keyRectangle (22).getX() - 0.6f, 1.0e-3f);
}

TEST_F (KeyShapesTest, NeonKeysLeaveMarginsForTheirHalos)
{
    keyboard.setStyle (styleAt (5));
    keyboard.layOut (20.0f, 100);
    // t = min (11, 14) = 11, span 78, black keys 70 / 100 × 78 = 54.6 long.
    const auto cSharp = keyboard.keyRectangle (61);
    const auto [blackUpper, blackLower] = silhouette (61, 0.75f);
    EXPECT_TRUE (blackUpper.isEmpty());
    expectRect (blackLower, { cSharp.getX(), 11, cSharp.getWidth(), 54.6f });

    const auto d = keyboard.keyRectangle (62);
    const auto [upper, lower] = silhouette (62, 0.75f);
    EXPECT_NEAR (upper.getY(), 11.0f, 1.0e-3f);
    // The black length of 54.6 plus the overlap of 1. The lower part then runs from 11 + 54.6 =
    // 65.6 to 89, which leaves the same margin of 11 at the bottom.
    EXPECT_NEAR (upper.getHeight(), 55.6f, 1.0e-3f);
    expectRect (lower, { d.getX() + 0.75f, 65.6f, d.getWidth() - 1.5f, 78 - 54.6f });
}

TEST_F (KeyShapesTest, KeysWithoutARectangleHaveNoShape)
{
    // Values on both sides of the range 21 to 108, two of them directly next to its ends.
    for (int note : { 5, 20, 109, 127 })
    {
        SCOPED_TRACE (note);
        const auto [upper, lower] = silhouette (note, 0.6f);
        EXPECT_TRUE (upper.isEmpty() && lower.isEmpty());
        juce::Path path;
        keyboard.addLitKeyPath (path, note);
        EXPECT_TRUE (path.isEmpty());
        EXPECT_TRUE (keyboard.keyShape (note).isEmpty());
    }

    juce::MidiKeyboardState other;
    // Never laid out, so even a note within the range has no rectangle yet.
    RecordingKeyboard unsized { other };
    Rect u { 1, 1, 1, 1 }, l { 1, 1, 1, 1 };
    unsized.keySilhouette (60, 0.6f, u, l);
    EXPECT_TRUE (u.isEmpty() && l.isEmpty()) << "before the first layout";
}

TEST_F (KeyShapesTest, AGlowingPressedWhiteKeyFillsItsSlotExceptInNeon)
{
    state.noteOn (1, 60, 1.0f);
    const Rect slot { 690, 0, 30, 180 };

    struct Case
    {
        const char* what;
        int style;
        bool glow;
        // The first is about keyShape, the second about the path from addLitKeyPath. They differ
        // only in neon, where the shape covers the slot but the path keeps its inset.
        bool shapeFillsSlot, outlineFillsSlot;
    };
    const Case cases[] {
        { "drawn, glowing", 0, true, true, true },
        { "drawn, no glow", 0, false, false, false },
        { "neon keeps its inset in the outline", 5, true, true, false },
        { "graphite, glowing", 3, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keyboard.setStyle (styleAt (c.style));
        // Has to stay alive until the end of the pass, because both shape calls below depend on
        // the glow it sets.
        WidgetPaint::Scope paintAs (c.glow, 1.0f, {}); // as the widget's frame installs it
        const auto inset = keyboard.style.keyInset;

        const auto shape = keyboard.keyShape (60);
        expectRect (shape, c.shapeFillsSlot ? slot : slot.reduced (inset, 0));

        juce::Path path;
        keyboard.addLitKeyPath (path, 60);
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), c.outlineFillsSlot ? 690.0f : 690.0f + inset, 1.0e-3f);
        EXPECT_NEAR (bounds.getRight(), c.outlineFillsSlot ? 720.0f : 720.0f - inset, 1.0e-3f);
    }

    keyboard.setStyle (styleAt (0)); // glow on, as outside any widget
    SCOPED_TRACE ("a key that is not down keeps its inset");
    // D4 is the next slot, 720 to 750. Glow is on but the key is not held, so glow alone does not
    // widen a key.
    expectRect (keyboard.keyShape (62), slot.translated (30, 0).reduced (0.6f, 0));
}

TEST_F (KeyShapesTest, SmallCornersGiveSquareOutlines)
{
    struct Case
    {
        float corner;
        bool cornerFilled;
    };
    // Corners up to 0.5 are drawn square; 2.5 and 8 are rounded.
    for (const auto& c : { Case { 0.4f, true }, Case { 0.5f, true }, Case { 2.5f, false }, Case { 8.0f, false } })
    {
        SCOPED_TRACE (c.corner);
        // A copy, so changing the corner leaves the shared table of styles as it is.
        auto s = KeyboardStyles::all().front();
        s.whiteCorner = c.corner;
        keyboard.setStyle (s);
        juce::Path path;
        keyboard.addLitKeyPath (path, 62);
        const auto d = keyboard.keyRectangle (62);
        // A tenth of a pixel inside both edges, close enough to tell even a tiny rounding. At
        // radius 0.5 the point would be about 0.57 from the arc's centre and so outside a rounded
        // corner.
        const auto bottomLeft = juce::Point<float> (d.getX() + 0.6f + 0.1f, d.getBottom() - 0.1f);
        // Left of the upper part, which starts only after C#4, and half a pixel below the top of
        // the lower part, so it tests that part's own corner.
        const auto topLeft = juce::Point<float> (d.getX() + 0.6f + 0.1f, 126.5f);
        EXPECT_EQ (path.contains (bottomLeft), c.cornerFilled);
        EXPECT_TRUE (path.contains (topLeft)) << "the near corners stay square";
    }
}

TEST_F (KeyShapesTest, VerticalWhiteKeysAreOnePiece)
{
    keyboard.setOrientation (juce::KeyboardComponentBase::verticalKeyboardFacingLeft);
    keyboard.setSize (180, 1560);
    const auto r = keyboard.keyRectangle (62);
    const auto [upper, lower] = silhouette (62, 0.6f);
    EXPECT_TRUE (upper.isEmpty());
    // No black neighbour splits the key here, and the inset still applies to x only.
    expectRect (lower, { r.getX() + 0.6f, r.getY(), r.getWidth() - 1.2f, r.getHeight() });
}

TEST_F (KeyShapesTest, PhotographicBlackKeysGrowAwayFromTheCentre)
{
    keyboard.setStyle (styleAt (6));
    // The component is 1560 wide, so its centre is 780.
    struct Case
    {
        const char* what;
        Rect key;
        bool down;
        Rect expected;
    };
    // The growth goes to the side away from the centre and the other edge stays put. At the right
    // end the key keeps x = 1554 and widens from 12 to 14; at the left end x moves from -6 to -8
    // while the right edge remains at 6. At the centre and halfway out nothing changes.
    const Case cases[] {
        { "at the centre", { 774, 0, 12, 100 }, false, { 774, 0, 12, 100 } },
        { "at the right end: 1.2 + round (1.92)", { 1554, 0, 12, 100 }, false, { 1554, 0, 14, 100 } },
        { "pressed: 1.2 + round (1.5456)", { 1554, 0, 12, 100 }, true, { 1554, 0, 14, 100 } },
        { "at the left end it grows left", { -6, 0, 12, 100 }, false, { -8, 0, 14, 100 } },
        { "halfway the shift stays within a tenth", { 1164, 0, 12, 100 }, false, { 1164, 0, 12, 100 } },
        { "a narrow key at the end: 0.4 + round (0.64)", { 1558, 0, 4, 100 }, false, { 1558, 0, 5, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectRect (keyboard.withPerspectiveSide (c.key, c.down), c.expected);
    }

    // A#7, a real key this time, to show that the silhouette includes the growth which the plain
    // key rectangle lacks.
    const auto key = keyboard.keyRectangle (106);
    const auto [upper, lower] = silhouette (106, 0.0f);
    EXPECT_GT (lower.getWidth(), key.getWidth()) << "a key near the right end shows its side";
    EXPECT_EQ (lower.getX(), key.getX());
}
} // namespace
