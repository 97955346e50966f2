/*
 * Checks the pure geometry of a canvas frame with plain numbers, without building a component.
 * Most tests walk a table of cases placed on both sides of a boundary, so an off-by-one in a
 * threshold fails a named row. The edge flags link the first three tests: a position gives a set
 * of flags, and that set picks both the resized rectangle and the mouse cursor. The rest cover
 * where the gear, the widget and the placeholder's button lie inside a frame.
 */
#include "canvas/FrameGeometry.h"

#include <gtest/gtest.h>

using namespace FrameGeometry;

TEST (FrameGeometry, EdgeZonesReachNinePixelsInOnTheNearSidesAndEightOnTheFar)
{
    struct Case
    {
        int x, y, edges;
    };

    // A 100 x 60 frame: left/top zones are x, y < 9; right/bottom are x >= 92, y >= 52.
    const Case cases[] {
        { 8, 30, leftEdge },
        { 9, 30, 0 },
        { 0, 30, leftEdge },
        { 92, 30, rightEdge },
        { 91, 30, 0 },
        { 50, 8, topEdge },
        { 50, 9, 0 },
        { 50, 52, bottomEdge },
        { 50, 51, 0 },
        { 3, 3, leftEdge | topEdge },
        { 95, 3, rightEdge | topEdge },
        { 3, 55, leftEdge | bottomEdge },
        { 95, 55, rightEdge | bottomEdge },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (edgesAt ({ c.x, c.y }, 100, 60), c.edges);
    }

    // Narrower than 17 px, a position can be in both opposite zones.
    EXPECT_EQ (edgesAt ({ 8, 8 }, 16, 16), leftEdge | rightEdge | topEdge | bottomEdge);
    // At 17 px the right zone starts at 17 - 8 = 9, so x = 8 is in the left zone alone; at 16 px
    // it starts at 8 and the two zones share that position.
    EXPECT_EQ (edgesAt ({ 8, 30 }, 17, 60), leftEdge);
}

TEST (FrameGeometry, ResizeKeepsTheMinimumSizeWithTheOppositeEdgeFixed)
{
    const juce::Rectangle<int> press { 100, 50, 100, 80 };

    struct Case
    {
        int edges;
        juce::Point<int> travel;
        juce::Rectangle<int> expected;
    };

    // The smallest size is 20 x 16. Dragging the left edge by 200 would put it at 300, so it stops
    // at 200 - 20 = 180. Travel along an axis without a dragged edge is ignored, as in the row
    // that moves the right edge by { 25, 9 }.
    const Case cases[] {
        { leftEdge, { 200, 0 }, { 180, 50, 20, 80 } }, // right edge stays at 200
        { leftEdge, { -30, 0 }, { 70, 50, 130, 80 } },
        { rightEdge, { -500, 0 }, { 100, 50, 20, 80 } }, // left edge stays at 100
        { rightEdge, { 25, 9 }, { 100, 50, 125, 80 } },
        { topEdge, { 0, 300 }, { 100, 114, 100, 16 } }, // bottom stays at 130
        { bottomEdge, { 0, -300 }, { 100, 50, 100, 16 } },
        { bottomEdge, { 4, 10 }, { 100, 50, 100, 90 } },
        { leftEdge | topEdge, { -10, -20 }, { 90, 30, 110, 100 } },
        { rightEdge | bottomEdge, { 10, 20 }, { 100, 50, 110, 100 } },
        { 0, { 40, 40 }, press },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edges);
        EXPECT_EQ (resizedBounds (press, c.edges, c.travel), c.expected);
    }
}

TEST (FrameGeometry, CursorShowsWhatADragWouldDo)
{
    EXPECT_EQ (cursorFor (leftEdge | topEdge), juce::MouseCursor::TopLeftCornerResizeCursor);
    EXPECT_EQ (cursorFor (rightEdge | topEdge), juce::MouseCursor::TopRightCornerResizeCursor);
    EXPECT_EQ (cursorFor (leftEdge | bottomEdge), juce::MouseCursor::BottomLeftCornerResizeCursor);
    EXPECT_EQ (cursorFor (rightEdge | bottomEdge), juce::MouseCursor::BottomRightCornerResizeCursor);
    EXPECT_EQ (cursorFor (rightEdge), juce::MouseCursor::LeftRightResizeCursor);
    EXPECT_EQ (cursorFor (bottomEdge), juce::MouseCursor::UpDownResizeCursor);
    EXPECT_EQ (cursorFor (0), juce::MouseCursor::DraggingHandCursor);
}

TEST (FrameGeometry, GearSitsTopRightOnFramesBigEnough)
{
    // The gear keeps 8 px from the right and the top: 200 - 8 - 22 = 170.
    EXPECT_EQ (gearBounds (200), juce::Rectangle<int> (170, 8, 22, 22));

    struct Case
    {
        int w, h;
        bool edit, selected, poppedOut, visible;
    };

    // 66 x 44 is the smallest frame with a gear. The later rows each break a single condition on a
    // large frame: edit mode, selection, or being in place rather than popped out.
    const Case cases[] {
        { 66, 44, true, true, false, true },
        { 65, 44, true, true, false, false },
        { 66, 43, true, true, false, false },
        { 200, 200, false, true, false, false },
        { 200, 200, true, false, false, false },
        { 200, 200, true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        EXPECT_EQ (gearVisible (c.w, c.h, c.edit, c.selected, c.poppedOut), c.visible);
    }
}

TEST (FrameGeometry, WidgetIsInsetByOnePixelOnlyWhileEditing)
{
    EXPECT_EQ (widgetBounds (100, 60, true), juce::Rectangle<int> (1, 1, 98, 58));
    EXPECT_EQ (widgetBounds (100, 60, false), juce::Rectangle<int> (0, 0, 100, 60));
    // The inset takes 2 px off each dimension, and 1 - 2 must end as 0 rather than as a negative
    // width.
    EXPECT_EQ (widgetBounds (1, 2, true), juce::Rectangle<int> (1, 1, 0, 0));
}

TEST (FrameGeometry, PlaceholderButtonSizesWithThePlaceholder)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
    };

    // These widths fit w - 24 held between 96 and 150, centred with whole-number division: 119
    // gives 96 at (119 - 96) / 2 = 11. The heights fit h - 8 up to 30, so a placeholder 8 px high
    // leaves 0.
    const Case cases[] {
        { 100, 60, { 2, 38, 96, 30 } },
        { 300, 200, { 75, 108, 150, 30 } },
        { 119, 60, { 11, 38, 96, 30 } },
        { 120, 60, { 12, 38, 96, 30 } },
        { 173, 60, { 12, 38, 149, 30 } },
        { 174, 60, { 12, 38, 150, 30 } },
        { 100, 30, { 2, 20, 96, 22 } },
        { 100, 8, { 2, 5, 96, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        EXPECT_EQ (popBackButtonBounds (c.w, c.h), c.expected);
    }
}
