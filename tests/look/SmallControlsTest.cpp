/*
 * Exercises the small look components without a window: each is placed in a parent that supplies
 * the theme, then either measured, rendered to an image whose pixels are sampled, or handed a
 * mouse release directly. State is set through public fields before the size, layout or render
 * that reads it. The expected numbers spell out the sizing and hit-testing rules, including
 * floors, caps and edges, so a change to a proportion or a rounding shows up here as a changed
 * figure.
 */
#include "LookTestSupport.h"
#include "support/LookContextParent.h"

#include "look/KeyBadge.h"
#include "look/NotePillRow.h"
#include "look/SegmentedControl.h"
#include "look/ToggleSwitch.h"
#include "look/WidgetPaint.h"

#include <gtest/gtest.h>

using LookTestSupport::mouseAt;
using LookTestSupport::near;
using LookTestSupport::render;

namespace
{
// Starts each test from the light theme with a default accent. The parent is a member, so it
// outlives the components a test body declares, and these detach from it as they are destroyed.
struct SmallControlsTest : ::testing::Test
{
    void SetUp() override { setTheme (Theme::Mode::light, AccentPaint {}); }

    void setTheme (Theme::Mode mode, const AccentPaint& accent) { look.context.setTheme (Theme::make (mode, accent)); }
    const Theme& theme() const { return look.context.theme(); }

    LookContextParent look; // the components under test are placed here and paint in its theme
};

AccentPaint redToBlue()
{
    AccentPaint p;
    p.stops = { { 0.0f, 0xFFFF0000 }, { 1.0f, 0xFF0000FF } };
    return p;
}

/** Leftmost column of a row band whose pixels are nearly opaque: where strong ink begins. */
int firstStrongInk (const juce::Image& image)
{
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row. Two rows
    // at the top and bottom are skipped to keep edge pixels out of the search.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 2; y < image.getHeight() - 2; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0xC0)
                return x;
    // No strong ink at all. The callers' lower bounds of 8 and 12 reject -1, so a blank image
    // cannot pass as a small inset.
    return -1;
}
} // namespace

TEST_F (SmallControlsTest, KeyBadgeSizesFollowTheHeight)
{
    struct Case
    {
        int height;
        float name, caption;
        int captionWidth;
    };
    // The sizes fit a name of 0.42 of the height held between 12 and 44, and a caption of 0.42 of
    // the name, at least 8. Height 100 gives 42 and 17.64; height 200 would give 84, is capped at
    // 44, and so gives 18.48.
    const Case cases[] = {
        { 40, 16.8f, 8.0f, 22 },    // caption floor of 8
        { 200, 44.0f, 18.48f, 52 }, // name capped at 44
        { 10, 12.0f, 8.0f, 22 },    // name floor of 12
        { 100, 42.0f, 17.64f, 49 },
    };
    KeyBadge badge;
    look.addChildComponent (badge);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        EXPECT_NEAR (KeyBadge::nameSize (c.height), c.name, 1e-4f);
        EXPECT_NEAR (KeyBadge::captionSize (c.height), c.caption, 1e-4f);
        EXPECT_EQ (badge.captionWidth (400, c.height), c.captionWidth);
    }
}

TEST_F (SmallControlsTest, KeyBadgeContentShrinksToNothingWhenNarrow)
{
    KeyBadge badge;
    look.addChildComponent (badge);
    // Padding takes 24 px of the width and the plain badge 16, so 34 leaves 10 and an unpadded 24
    // leaves 8. At 23 the remainder would be -1 and is held at 0.
    EXPECT_EQ (badge.captionWidth (24, 40), 0);
    EXPECT_EQ (badge.captionWidth (23, 40), 0);
    EXPECT_EQ (badge.captionWidth (34, 40), 10);
    badge.padded = false;
    EXPECT_EQ (badge.captionWidth (24, 40), 8);
}

TEST_F (SmallControlsTest, KeyBadgeInsetDependsOnPadding)
{
    KeyBadge badge;
    look.addChildComponent (badge);
    badge.setSize (200, 40);
    badge.text = "F#m";
    const int paddedStart = firstStrongInk (render (badge));
    badge.padded = false;
    const int plainStart = firstStrongInk (render (badge));
    EXPECT_GE (paddedStart, 12);
    EXPECT_GE (plainStart, 8);
    EXPECT_LT (plainStart, paddedStart);
    bool self = true, children = true;
    badge.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (SmallControlsTest, ToggleSwitchFlipsOnlyOnReleaseInside)
{
    struct Case
    {
        juce::Point<float> press, release;
        bool flips;
    };
    // The bounds are half open: in a 100 by 40 switch, x 99 and y 39 are inside while x 100 and y
    // 40 are not.
    const Case cases[] = {
        { { 10, 10 }, { 10, 10 }, true },
        { { 10, 10 }, { 99, 39 }, true },   // last pixel inside
        { { 10, 10 }, { 100, 10 }, false }, // right edge is outside
        { { 10, 10 }, { 10, 40 }, false },  // bottom edge is outside
        { { 10, 10 }, { -1, 10 }, false },
        { { 10, 10 }, { 150, 80 }, false }, // pressed inside, released outside
        { { 150, 80 }, { 20, 20 }, true },  // only the release counts
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.release.toString());
        ToggleSwitch sw;
        look.addChildComponent (sw);
        sw.setSize (100, 40);
        int calls = 0;
        bool reported = false;
        sw.onChange = [&] (bool state)
        {
            ++calls;
            reported = state;
        };
        // The release is delivered with no mouseDown before it; the press point travels only
        // inside the event, which lets the last row show that it is ignored.
        sw.mouseUp (mouseAt (sw, c.release, c.press));
        EXPECT_EQ (sw.on, c.flips);
        EXPECT_EQ (calls, c.flips ? 1 : 0);
        EXPECT_EQ (reported, c.flips); // the new state, true after one flip
    }
}

TEST_F (SmallControlsTest, ToggleSwitchDrawsTrackAtLeftWithKnobOnTheStateSide)
{
    ToggleSwitch sw;
    look.addChildComponent (sw);
    sw.setSize (100, 40);
    // Track 38 × 21 at y 9.5..30.5; knob 17 px.
    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on);
        sw.on = on;
        const auto image = render (sw);
        const juce::Colour track (on ? theme().accent : theme().toggleTrackOff);
        // A 17 px knob in a 21 px track leaves 2 px around it, so its centre sits near x 10.5 when
        // off and 27.5 when on. The track colour is sampled at the opposite end, clear of the
        // knob.
        const int knobX = on ? 27 : 10, trackX = on ? 8 : 30;
        EXPECT_TRUE (near (image.getPixelAt (knobX, 20), juce::Colours::white));
        EXPECT_TRUE (near (image.getPixelAt (trackX, 20), track));
        EXPECT_EQ (image.getPixelAt (40, 20).getAlpha(), 0); // nothing right of the track
        EXPECT_EQ (image.getPixelAt (20, 7).getAlpha(), 0);  // nothing above it
        EXPECT_EQ (image.getPixelAt (20, 32).getAlpha(), 0); // nor below
    }
}

TEST_F (SmallControlsTest, PillMetricsFollowTheHeight)
{
    struct Case
    {
        int height, width, gap;
    };
    // The widths fit 0.72 of the height held between 24 and 72, and the gap a fifth of that,
    // rounded. Height 35 gives 25.2, so 25 and 5; height 33 gives 23.76 and meets the floor;
    // height 120 gives 86.4 and meets the cap.
    const Case cases[] = { { 20, 24, 5 }, { 50, 36, 7 }, { 120, 72, 14 }, { 0, 24, 5 }, { 33, 24, 5 }, { 35, 25, 5 } };
    NotePillRow row;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        int w = -1, gap = -1;
        row.pillMetrics (c.height, w, gap);
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (gap, c.gap);
    }
}

TEST_F (SmallControlsTest, WidestLabelWidensPillsButNeverNarrowsThem)
{
    NotePillRow row;
    int base = 0, gap = 0, wide = 0, wideGap = 0, shortW = 0, ignored = 0;
    row.pillMetrics (30, base, gap);
    row.widestLabel = "Cmaj7#11";
    row.pillMetrics (30, wide, wideGap);
    // The same row is measured again, so a width remembered from the longer label would show up
    // here.
    row.widestLabel = "C";
    row.pillMetrics (30, shortW, ignored);

    EXPECT_GT (wide, base + 40);
    EXPECT_EQ (wideGap, gap); // the gap follows the height only
    EXPECT_EQ (shortW, base);
}

TEST_F (SmallControlsTest, PillRowStartsWhereItsAlignmentSays)
{
    struct Case
    {
        // 0 is left, 1 centred and 2 right; other values fall back to left. An overfull row is not
        // pinned to its left edge: centred it starts at (150 − 208) / 2 = -29, right-aligned at
        // 150 − 208 = -58.
        int alignment, start;
    };
    // Five 36-px pills with gap 7 span 208 px in a 150-px row.
    const Case cases[] = { { 0, 0 }, { 1, -29 }, { 2, -58 }, { 3, 0 }, { -1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alignment);
        NotePillRow row;
        for (int i = 0; i < 5; ++i)
            row.addAndMakeVisible (row.pills.add (new NotePill()));
        row.alignment = c.alignment;
        row.setSize (150, 50);
        row.resized();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (row.pills[i]->getBounds(), juce::Rectangle<int> (c.start + i * 43, 0, 36, 50));
    }

    // The alignment is left untouched here, so this also fixes centred as the default.
    NotePillRow odd;
    odd.addAndMakeVisible (odd.pills.add (new NotePill()));
    odd.setSize (41, 50);
    odd.resized();
    EXPECT_EQ (odd.pills[0]->getX(), 2); // (41 − 36) / 2 rounds towards zero
}

TEST_F (SmallControlsTest, LitPillTakesItsColourFromTheEffectiveAccent)
{
    NotePill pill;
    look.addChildComponent (pill);
    pill.setSize (40, 40);
    const AccentPaint other { 0xFF00FF00, {} };

    // Unlit: the accent plays no part.
    const auto unlitA = render (pill);
    juce::Image unlitB;
    {
        // The scope replaces the accent only while it lives; the braces end it before the lit half
        // opens its own.
        WidgetPaint::Scope scope (false, 0.0f, other);
        unlitB = render (pill);
    }
    EXPECT_TRUE (LookTestSupport::sameImage (unlitA, unlitB));
    EXPECT_TRUE (near (unlitA.getPixelAt (20, 20), juce::Colour (theme().bgElevated)));

    pill.lit = true;
    WidgetPaint::Scope scope (false, 0.0f, redToBlue());
    for (const float position : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (position);
        pill.position = position;
        const auto fill = render (pill).getPixelAt (20, 20);
        // A lit pill is a thin wash of the accent, alpha 0x24 or about 14%. Both ends of the
        // gradient have no green, so a trace of green would mean another colour got in.
        EXPECT_NEAR (fill.getAlpha(), 0x24, 2);
        EXPECT_EQ (fill.getRed() > fill.getBlue(), position == 0.0f);
        EXPECT_EQ (fill.getGreen(), 0);
    }
}

TEST_F (SmallControlsTest, SegmentedControlSelectsTheClampedSegmentUnderTheRelease)
{
    struct Case
    {
        int selected;
        float x;
        int expected; // -1: no change and no call
    };
    // Three segments share 300 px, so the index is x / 100 rounded down and held to 0..2: 99.9
    // gives 0, 100 gives 1, and 300 would give 3 but is held at 2.
    const Case cases[] = {
        { 0, 150.0f, 1 },
        { 0, 299.0f, 2 },
        { 0, 300.0f, 2 },  // the right edge itself
        { 0, 1000.0f, 2 }, // dragged far to the right
        { 2, -50.0f, 0 },  // left of the control
        { 1, 100.0f, -1 }, // the boundary belongs to the segment on its right: already selected
        { 1, 99.9f, 0 },
        { 1, 150.0f, -1 }, // same segment: silent
        { -1, 10.0f, 0 },  // nothing selected yet
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        SegmentedControl seg;
        look.addChildComponent (seg);
        seg.segments = { "Notes", "Degrees", "Intervals" };
        seg.selectedIndex = c.selected;
        seg.setSize (300, 28);
        std::vector<int> calls;
        seg.onChange = [&] (int i)
        { calls.push_back (i); };
        // The release is far below the 28 px control and still selects: only x counts, unlike the
        // switch, which needs the release inside.
        seg.mouseUp (mouseAt (seg, { c.x, 500.0f }, juce::Point<float> { 5.0f, 5.0f }));
        if (c.expected < 0)
        {
            EXPECT_TRUE (calls.empty());
            EXPECT_EQ (seg.selectedIndex, c.selected);
        }
        else
        {
            EXPECT_EQ (calls, std::vector<int> { c.expected });
            EXPECT_EQ (seg.selectedIndex, c.expected);
        }
    }

    // With no segments there is no index to clamp to, so a release must leave both the selection
    // and the callback alone.
    SegmentedControl empty;
    look.addChildComponent (empty);
    empty.setSize (300, 28);
    bool called = false;
    empty.onChange = [&] (int)
    { called = true; };
    empty.mouseUp (mouseAt (empty, { 10.0f, 10.0f }));
    EXPECT_FALSE (called);
    EXPECT_EQ (empty.selectedIndex, 0);
}

TEST_F (SmallControlsTest, InsetSelectionRoundsOnlyTheOuterCorners)
{
    struct Case
    {
        int selected;
        bool leftRounded, rightRounded;
    };
    const Case cases[] = { { 0, true, false }, { 1, false, false }, { 2, false, true } };
    const juce::Colour accent (theme().accent);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        SegmentedControl seg;
        look.addChildComponent (seg);
        seg.segments = { "A", "B", "C" };
        seg.insetSelection = seg.accentSelection = true;
        seg.selectedIndex = c.selected;
        seg.setSize (302, 30);
        const auto image = render (seg);
        // Segments are 100 wide from x = 1; look at the outermost pixels of the selection.
        const int left = 1 + 100 * c.selected, right = left + 97;
        // A rounded corner covers its outermost pixel only in part, so that pixel misses the
        // accent; a square corner fills it.
        EXPECT_EQ (near (image.getPixelAt (left, 1), accent, 8), ! c.leftRounded);
        EXPECT_EQ (near (image.getPixelAt (right, 1), accent, 8), ! c.rightRounded);
        // Guards the two checks above: a selection that was not drawn at all would otherwise look
        // rounded on both sides.
        EXPECT_TRUE (near (image.getPixelAt (left + 50, 4), accent, 8));
    }
}

TEST_F (SmallControlsTest, InsetSelectionDrawsDividersBetweenSegments)
{
    SegmentedControl seg;
    look.addChildComponent (seg);
    seg.segments = { "A", "B", "C" };
    seg.insetSelection = true;
    // No selection, so no fill hides a divider or counts as a mark.
    seg.selectedIndex = -1;
    seg.setSize (302, 30);
    const auto image = render (seg);
    const auto background = image.getPixelAt (50, 4);
    // Above the labels, only the dividers at 100.5 and 200.5 (half a pixel over two columns) show.
    std::vector<int> marked;
    // The scan stays clear of the outer border. The tolerance is just 1 because each divider
    // spreads its faint colour over two half-covered columns.
    for (int x = 2; x < 300; ++x)
        if (! near (image.getPixelAt (x, 4), background, 1))
            marked.push_back (x);
    EXPECT_EQ (marked, (std::vector<int> { 100, 101, 200, 201 }));
}
