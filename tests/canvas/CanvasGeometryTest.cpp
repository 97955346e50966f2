/*
 * Checks the arithmetic between grid cells and pixels in both directions, and the ordering rules
 * for stacking and undo. frameBounds turns cells into the pixels a frame is shown at, and
 * cellsAfterRelease turns the pixels of a dropped frame back into cells that fit the grid. The
 * functions work on plain values, so no canvas is needed, and the tests do not depend on one
 * another.
 */
#include "canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace CanvasGeometry;

// Half the gutter, in whole pixels, comes off each side: 100 + 4 = 104 and 200 - 8 = 192 for a
// gutter of 8. A frame of 0.04 cells is 4 px wide, and 4 - 8 is raised to 0 so that no size is
// negative.
TEST (CanvasGeometry, FrameBoundsFromCellsWithGutter)
{
    struct Case
    {
        GridRect cells;
        int gutter;
        juce::Rectangle<int> expected;
    };

    // 1200 x 800 with 12 x 8 cells: 100 px cells.
    const Case cases[] {
        { { 1, 0, 2, 1 }, 8, { 104, 4, 192, 92 } },
        { { 1, 0, 2, 1 }, 0, { 100, 0, 200, 100 } },
        { { 1, 0, 2, 1 }, 5, { 102, 2, 196, 96 } }, // an odd gutter insets by 2 px
        { { 0, 6.5f, 12, 1.5f }, 0, { 0, 650, 1200, 150 } },
        { { 0, 0, 0.04f, 0.04f }, 8, { 4, 4, 0, 0 } }, // below 1 px becomes 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gutter);
        EXPECT_EQ (frameBounds (c.cells, 100.0f, 100.0f, c.gutter), c.expected);
    }
}

TEST (CanvasGeometry, PixelsRoundHalfToEven)
{
    // A tie goes to the even neighbour: 2.5 falls to 2 where ordinary rounding gives 3, and 3.5
    // rises to 4.
    EXPECT_EQ (roundHalfEven (2.5f), 2);
    EXPECT_EQ (roundHalfEven (3.5f), 4);
    EXPECT_EQ (roundHalfEven (-2.5f), -2);
    EXPECT_EQ (roundHalfEven (2.51f), 3);

    // Out of int's range the pixels stay on their side of zero, far beyond any screen.
    EXPECT_GT (roundHalfEven (3.0e9f), 1 << 29);
    EXPECT_LT (roundHalfEven (-3.0e9f), -(1 << 29));
    EXPECT_GT (roundHalfEven (std::numeric_limits<float>::infinity()), 1 << 29);
    EXPECT_EQ (roundHalfEven (std::numeric_limits<float>::quiet_NaN()), 0);
    // 4.0e8 cells of 100 px are 4.0e10 px, far above the largest int, and the size must not wrap
    // round to a negative number.
    const auto huge = frameBounds ({ 0, 0, 4.0e8f, 4.0e8f }, 100.0f, 100.0f, 8);
    EXPECT_GT (huge.getWidth(), 1 << 29);
    EXPECT_GT (huge.getHeight(), 1 << 29);

    // 1250 px wide, 12 columns: 1.2 cells is 125 px exactly and 0.5 cells 52.08 px.
    EXPECT_EQ (frameBounds ({ 0.5f, 0, 1.2f, 1 }, 1250.0f / 12.0f, 100.0f, 0), juce::Rectangle<int> (52, 0, 125, 100));
}

// Index 0 is the back and count - 1 the front. A frame already at an end stays there, so index 4
// of 5 moved forward is still 4.
TEST (CanvasGeometry, ZMoveTargets)
{
    struct Case
    {
        int index, count;
        ZMove move;
        int target;
    };

    const Case cases[] {
        { 1, 5, ZMove::toFront, 4 },
        { 1, 5, ZMove::forward, 2 },
        { 4, 5, ZMove::forward, 4 },
        { 1, 5, ZMove::backward, 0 },
        { 0, 5, ZMove::backward, 0 },
        { 3, 5, ZMove::toBack, 0 },
        { 0, 1, ZMove::toFront, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (zMoveTarget (c.index, c.count, c.move), c.target);
    }
}

TEST (CanvasGeometry, SelectedFramesMoveSoThatNeighboursKeepTheirOrder)
{
    // The frame nearest the goal goes first. If 1 moved forward before 2, it would swap places
    // with 2, and 2 would then swap back, leaving both where they were.
    EXPECT_EQ (selectedMoveOrder ({ 1, 2 }, ZMove::forward), (std::vector<int> { 2, 1 }));
    EXPECT_EQ (selectedMoveOrder ({ 2, 1 }, ZMove::backward), (std::vector<int> { 1, 2 }));
    // Going all the way to the front is the other way round: each frame lands on top of the one
    // before, so the lowest goes first to stay below.
    EXPECT_EQ (selectedMoveOrder ({ 3, 1 }, ZMove::toFront), (std::vector<int> { 1, 3 }));
    EXPECT_EQ (selectedMoveOrder ({ 1, 3 }, ZMove::toBack), (std::vector<int> { 3, 1 }));
}

TEST (CanvasGeometry, UndoStackKeepsTheNewestFifty)
{
    std::vector<juce::String> stack;

    for (int i = 1; i <= 50; ++i)
        pushCapped (stack, juce::String (i));

    ASSERT_EQ (stack.size(), 50u);
    EXPECT_EQ (stack.front(), "1");

    // The entry over the limit pushes out the oldest at the front, so \"1\" is lost and \"2\"
    // becomes the oldest.
    pushCapped (stack, "51");
    ASSERT_EQ (stack.size(), 50u);
    EXPECT_EQ (stack.front(), "2");
    EXPECT_EQ (stack.back(), "51");
}

TEST (CanvasGeometry, ReleasedFramesLandOnTheGridInsideTheCanvas)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        // A step of 0 turns the rounding off: the gutter case comes out at 100 px, which is no
        // multiple of even the smallest step, 8.
        int gutter, gridStep;
        GridRect expected;
    };

    // 100 px cells on a 12 x 8 grid.
    const Case cases[] {
        { "pixel grid rounds x 37 to 48", { 37, 0, 96, 96 }, 0, 24, { 0.48f, 0, 0.96f, 0.96f } },
        { "a half step rounds away from zero", { 12, 36, 96, 96 }, 0, 24, { 0.24f, 0.48f, 0.96f, 0.96f } },
        { "a gutter is undone", { 104, 4, 192, 92 }, 8, 0, { 1, 0, 2, 1 } },
        { "too narrow keeps 18 px", { 100, 100, 20, 100 }, 0, 48, { 0.96f, 0.96f, 0.18f, 0.96f } },
        { "past the right edge", { 1150, 0, 200, 100 }, 0, 0, { 10, 0, 2, 1 } },
        { "left of the canvas", { -40, 0, 200, 100 }, 0, 0, { 0, 0, 2, 1 } },
        { "bigger than the grid", { 0, 0, 1500, 900 }, 0, 0, { 0, 0, 12, 8 } },
        { "a step below 9 counts as 8", { 13, 0, 100, 100 }, 0, 4, { 0.16f, 0, 1.04f, 1.04f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Pixels are rounded to the step and then divided by the 100 px cell: 37 / 24 = 1.54 gives
        // 2 steps, 48 px, 0.48 cells. Unlike the rounding above, a tie goes up: 12 / 24 = 0.5
        // becomes 1. The size is limited first and the position then has to leave room for it, so
        // 11.5 with a width of 2 becomes 10.
        const auto r = cellsAfterRelease (c.bounds, c.gutter, c.gridStep, 100.0f, 100.0f, 12, 8);
        EXPECT_NEAR (r.gx, c.expected.gx, 1e-5);
        EXPECT_NEAR (r.gy, c.expected.gy, 1e-5);
        EXPECT_NEAR (r.gw, c.expected.gw, 1e-5);
        EXPECT_NEAR (r.gh, c.expected.gh, 1e-5);
    }
}
