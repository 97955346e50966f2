/*
 * Checks the snapping of a dragged rectangle without a canvas or frames. Each call gives align the
 * dragged bounds, the edges being resized (0 when the whole frame moves), the canvas bounds and
 * the other frames' bounds. Back come the adjusted bounds, the guide lines to draw and the pills
 * that mark equal gaps. Inputs are in whole pixels, and a snap reaches 6 px but not 7.
 */
#include "canvas/CanvasDrag.h"
#include "canvas/FrameGeometry.h"

#include <gtest/gtest.h>

using namespace CanvasDrag;
using namespace FrameGeometry;

namespace
{
// At this size the thirds fall on x = 400 and 800 and the half on 600, the lines most cases aim
// at.
const juce::Rectangle<int> kCanvasBounds { 0, 0, 1200, 800 };
}

TEST (CanvasDrag, MovedFramesSnapWithinSixPixelsOnly)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> dragged;
        std::vector<juce::Rectangle<int>> others;
        juce::Rectangle<int> expected;
        // One guide is expected per snapped axis, so the corner case has two and a frame left
        // alone has none.
        int guides;
    };

    // Probes at y 150, 200, 250 meet no horizontal candidate, so only x can snap.
    const Case cases[] {
        { "left edge 6 px right of a third", { 406, 150, 100, 100 }, {}, { 400, 150, 100, 100 }, 1 },
        { "left edge 6 px left of a third", { 394, 150, 100, 100 }, {}, { 400, 150, 100, 100 }, 1 },
        { "7 px away stays", { 407, 150, 100, 100 }, {}, { 407, 150, 100, 100 }, 0 },
        { "right edge onto the half", { 497, 150, 100, 100 }, {}, { 500, 150, 100, 100 }, 1 },
        { "centre onto another frame's centre", { 652, 150, 100, 100 }, { { 655, 600, 90, 20 } }, { 650, 150, 100, 100 }, 1 },
        { "nearer candidate beats the earlier one", { 404, 150, 100, 100 }, { { 300, 600, 103, 20 } }, { 403, 150, 100, 100 }, 1 },
        { "right and bottom edges onto the corner", { 1097, 697, 100, 100 }, {}, { 1100, 700, 100, 100 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A moving frame offers its left edge, centre and right edge. With 497 the right edge is
        // at 597, 3 px short of 600, so x becomes 500. With 404 the third at 400 is 4 px off, but
        // the other frame's right edge at 300 + 103 = 403 is 1 px off and wins.
        const auto r = align (c.dragged, 0, kCanvasBounds, c.others);
        EXPECT_EQ (r.bounds, c.expected);
        EXPECT_EQ ((int) r.guides.size(), c.guides);
        EXPECT_TRUE (r.pills.empty());
    }
}

TEST (CanvasDrag, CanvasGuideSpansTheCanvasAndFrameGuideSpansBothFrames)
{
    const auto atThird = align ({ 406, 150, 100, 100 }, 0, kCanvasBounds, {});
    ASSERT_EQ (atThird.guides.size(), 1u);
    EXPECT_TRUE (atThird.guides[0].vertical);
    EXPECT_EQ (atThird.guides[0].pos, 400.0f);
    // A line that belongs to the canvas runs over its full height, wherever the dragged frame is.
    EXPECT_EQ (atThird.guides[0].from, 0.0f);
    EXPECT_EQ (atThird.guides[0].to, 800.0f);

    // A frame's top edge: the horizontal guide runs from the leftmost to the rightmost edge.
    const auto onFrame = align ({ 150, 592, 100, 60 }, 0, kCanvasBounds, { { 900, 590, 50, 40 } });
    ASSERT_EQ (onFrame.guides.size(), 1u);
    EXPECT_FALSE (onFrame.guides[0].vertical);
    EXPECT_EQ (onFrame.guides[0].pos, 590.0f);
    EXPECT_EQ (onFrame.guides[0].from, 150.0f);
    // 950 is the right edge of the other frame, 900 + 50; the line starts at the dragged frame's
    // left edge, 150.
    EXPECT_EQ (onFrame.guides[0].to, 950.0f);
    EXPECT_EQ (onFrame.bounds.getY(), 590);
}

TEST (CanvasDrag, EqualSpacingCentresTheFrameBetweenItsNeighbours)
{
    const std::vector<juce::Rectangle<int>> neighbours { { 0, 100, 100, 100 }, { 300, 100, 100, 100 } };

    // The neighbours leave 200 px between 100 and 300, and the frame takes 100, so each gap
    // becomes 50 and x becomes 150. No edge or centre is within reach of a line here, so the move
    // comes from the spacing alone.
    const auto r = align ({ 145, 120, 100, 100 }, 0, kCanvasBounds, neighbours);
    EXPECT_EQ (r.bounds, juce::Rectangle<int> (150, 120, 100, 100));
    ASSERT_EQ (r.pills.size(), 2u);
    // Pills sit in the middle of their gaps, 100 to 150 and 250 to 300, at the height of the moved
    // frame's centre, 120 + 50 = 170.
    EXPECT_EQ (r.pills[0].area.getCentre(), juce::Point<float> (125.0f, 170.0f));
    EXPECT_EQ (r.pills[1].area.getCentre(), juce::Point<float> (275.0f, 170.0f));
    EXPECT_EQ (r.pills[0].area.getWidth(), 6.0f);
    EXPECT_EQ (r.pills[0].area.getHeight(), 4.0f);

    // Gaps 12 px apart are evened, 14 px apart left alone; a frame just below the neighbours'
    // band has none.
    EXPECT_EQ (align ({ 144, 120, 100, 100 }, 0, kCanvasBounds, neighbours).bounds.getX(), 150);
    // At 143 the gaps are 43 and 57, and evening them would take a move of 7 px, one more than a
    // snap may make.
    EXPECT_EQ (align ({ 143, 120, 100, 100 }, 0, kCanvasBounds, neighbours).bounds.getX(), 143);
    EXPECT_TRUE (align ({ 143, 120, 100, 100 }, 0, kCanvasBounds, neighbours).pills.empty());
    EXPECT_TRUE (align ({ 145, 200, 100, 100 }, 0, kCanvasBounds, neighbours).pills.empty());
}

// Only the side being dragged may move: matching a width through the left edge shifts x and keeps
// the right edge in place. Besides lines, a resize also snaps to the sizes of other frames.
TEST (CanvasDrag, ResizedSidesSnapAndMatchOtherSizes)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> dragged;
        int edges;
        juce::Rectangle<int> expected;
    };

    // Its width of 200 and height of 90 are the sizes to match, and its left edge at 620 is the
    // line the last case reaches.
    const std::vector<juce::Rectangle<int>> others { { 620, 520, 200, 90 } };

    const Case cases[] {
        { "right edge: width matched", { 100, 100, 195, 100 }, rightEdge, { 100, 100, 200, 100 } },
        { "left edge: width matched, right edge kept", { 105, 100, 195, 100 }, leftEdge, { 100, 100, 200, 100 } },
        { "7 px wider is kept", { 100, 100, 207, 100 }, rightEdge, { 100, 100, 207, 100 } },
        { "bottom edge: height matched", { 100, 100, 150, 95 }, bottomEdge, { 100, 100, 150, 90 } },
        { "top edge: height matched, bottom kept", { 100, 104, 150, 86 }, topEdge, { 100, 100, 150, 90 } },
        { "left edge onto a third", { 396, 100, 150, 100 }, leftEdge, { 400, 100, 146, 100 } },
        { "right edge onto the other frame's left", { 100, 100, 516, 100 }, rightEdge, { 100, 100, 520, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For the left edge at 396 the snap to 400 takes 4 px off the width, 150 to 146, so the
        // right edge stays at 546. At a width of 207 the match with 200 is 7 px away and nothing
        // changes.
        EXPECT_EQ (align (c.dragged, c.edges, kCanvasBounds, others).bounds, c.expected);
        EXPECT_TRUE (align (c.dragged, c.edges, kCanvasBounds, others).pills.empty());
    }
}
