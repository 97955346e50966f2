/*
 * Checks the arithmetic that turns a window's size, its view insets and a title bar crop into a
 * captured area and a pixel size, using plain numbers and no window. Areas are in points, and a
 * scale turns them into pixels. Rules with many cases sit in tables whose rows are traced, so a
 * failure says which one broke.
 */
#include "platform/LiveOutputGeometry.h"

#include <gtest/gtest.h>

using namespace LiveOutputGeometry;
using Rect = juce::Rectangle<double>;

TEST (LiveOutputGeometry, TheCropCutsTheViewsTopOnlyWhenSmallerThanItsHeight)
{
    struct Case
    {
        const char* what;
        Insets insets;
        double crop;
        Rect expected;
    };
    // Insets start at the top and go round by side. With 28 off the top the view is 600 - 28 = 572
    // high; a crop of 40 moves its top to 68 and leaves 532. In the last row the view has no
    // height, so the whole window is taken first and the crop of 100 then leaves 500.
    const Case cases[] {
        { "no crop: the view", { 28, 0, 0, 0 }, 0, { 0, 28, 800, 572 } },
        { "a crop below the height", { 28, 0, 0, 0 }, 40, { 0, 68, 800, 532 } },
        { "a negative crop is ignored", { 28, 0, 0, 0 }, -5, { 0, 28, 800, 572 } },
        { "a crop equal to the height is ignored", { 28, 0, 0, 0 }, 572, { 0, 28, 800, 572 } },
        { "a crop above the height is ignored", { 28, 0, 0, 0 }, 900, { 0, 28, 800, 572 } },
        { "a view under a point wide: the whole window", { 0, 400, 0, 400 }, 0, { 0, 0, 800, 600 } },
        { "a view under a point high, then cropped", { 300, 0, 300, 0 }, 100, { 0, 100, 800, 500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (captureRect (800, 600, c.insets, c.crop), c.expected);
    }
}

TEST (LiveOutputGeometry, ViewInsetsComeFromBottomLeftBoundsAndAreNeverNegative)
{
    // The bounds count y upwards from the bottom: the view's top edge is at 20 + 550 = 570, so 30
    // remain above it, and 800 - 710 = 90 to its right.
    const auto insets = viewInsets ({ 0, 0, 800, 600 }, { 10, 20, 700, 550 });
    EXPECT_DOUBLE_EQ (insets.top, 30);
    EXPECT_DOUBLE_EQ (insets.left, 10);
    EXPECT_DOUBLE_EQ (insets.bottom, 20);
    EXPECT_DOUBLE_EQ (insets.right, 90);

    // This view overhangs every side, by 95 at the top, for instance; each negative inset becomes
    // 0.
    const auto outside = viewInsets ({ 0, 0, 800, 600 }, { -5, -5, 900, 700 });
    EXPECT_DOUBLE_EQ (outside.top, 0);
    EXPECT_DOUBLE_EQ (outside.left, 0);
    EXPECT_DOUBLE_EQ (outside.bottom, 0);
    EXPECT_DOUBLE_EQ (outside.right, 0);
}

TEST (LiveOutputGeometry, UnderEightPixelsCannotStart)
{
    struct Case
    {
        Rect rect;
        double scale;
        bool tooSmall;
    };
    // The limit applies to rounded pixels: 3.7 points at scale 2 are 7.4, which rounds to 7 and is
    // refused.
    const Case cases[] {
        { { 0, 0, 8, 8 }, 1, false },
        { { 0, 0, 7.4, 100 }, 1, true },
        { { 0, 0, 7.5, 100 }, 1, false }, // rounds to 8 pixels
        { { 0, 0, 100, 7 }, 1, true },
        { { 0, 0, 4, 4 }, 2, false }, // 8 pixels at twice the density
        { { 0, 0, 3.7, 40 }, 2, true },
        { { 0, 0, 7, 7 }, 0, true }, // a scale not above 0 counts as 1
        { { 0, 0, 8, 8 }, -3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rect.toString() + " x" + juce::String (c.scale));
        EXPECT_EQ (tooSmallToStart (c.rect, c.scale), c.tooSmall);
    }
}

TEST (LiveOutputGeometry, OutputPixelsAreRoundedThenEven)
{
    // An odd result goes down to the next even number: 400.6 x 2 = 801.2 rounds to 801, then
    // becomes 800. A scale of 0 counts as 1, so 99.4 gives 99, then 98.
    EXPECT_EQ (outputPixels ({ 0, 0, 801, 601 }, 1), (juce::Point<int> { 800, 600 }));
    EXPECT_EQ (outputPixels ({ 0, 0, 400.6, 300.2 }, 2), (juce::Point<int> { 800, 600 }));
    EXPECT_EQ (outputPixels ({ 0, 0, 100.5, 99.4 }, 0), (juce::Point<int> { 100, 98 }));
}

TEST (LiveOutputGeometry, ThePictureShowsTheAreaItsPixelsHoldOneToOne)
{
    struct Case
    {
        juce::Rectangle<double> rect;
        double scale;
        juce::Rectangle<int> area;
    };
    const Case cases[] {
        { { 0, 34, 1273, 821 }, 1, { 0, 34, 1272, 820 } }, // an odd window loses its last column and row
        { { 0, 0, 800, 600 }, 1, { 0, 0, 800, 600 } },
        { { 0, 0, 400.6, 300.2 }, 2, { 0, 0, 400, 300 } },
        { { 0, 20, 801, 601 }, 0, { 0, 20, 800, 600 } }, // no scale reads as 1
        { { 0, 0, 801, 601 }, 1.5, { 0, 0, 801, 601 } }, // 1202 x 902: no whole point to drop
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rect.toString() + " at " + juce::String (c.scale));
        EXPECT_EQ (pictureArea (c.rect, c.scale), c.area);
        // Only at scale 1 is a point a pixel; at 2, 400 points give 800 pixels.
        if (c.scale == 1.0)
            EXPECT_EQ (c.area.getWidth(), outputPixels (c.rect, c.scale).x) << "one pixel a point";
    }
}

TEST (LiveOutputGeometry, AResizeUnderHalfAPointLeavesTheStreamAlone)
{
    const juce::Point<double> size { 800, 600 };
    const Rect rect { 0, 28, 800, 572 };
    struct Case
    {
        const char* what;
        juce::Point<double> windowSize;
        Rect newRect;
        Follow expected;
    };
    // Half a point of change in the window or the rectangle is enough. The size limit here does
    // not round: 7.9 points are too small, though 7.5 may start at scale 1.
    const Case cases[] {
        { "unchanged", size, rect, Follow::keep },
        { "0.4 pt wider", { 800.4, 600 }, { 0, 28, 800.4, 572 }, Follow::keep },
        { "0.49 pt lower crop", size, { 0, 28.49, 800, 571.51 }, Follow::keep },
        { "0.5 pt wider", { 800.5, 600 }, { 0, 28, 800.5, 572 }, Follow::reconfigure },
        { "the crop moved a point", size, { 0, 29, 800, 571 }, Follow::reconfigure },
        { "shrunk under 8 points wide", { 7, 600 }, { 0, 28, 7, 572 }, Follow::tooSmall },
        { "shrunk under 8 points high", { 800, 35 }, { 0, 28, 800, 7.9 }, Follow::tooSmall },
        { "8 points is enough", { 8, 600 }, { 0, 28, 8, 572 }, Follow::reconfigure },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (follow (size, rect, c.windowSize, c.newRect), c.expected);
    }
}

TEST (LiveOutputGeometry, OnlyAnAreaOtherThanTheWholeWindowNeedsASourceRectangle)
{
    // Differences up to half a point still count as the whole window; 0.6 does not.
    EXPECT_FALSE (needsSourceRect ({ 0, 0, 800, 600 }, 800, 600));
    EXPECT_FALSE (needsSourceRect ({ 0.5, 0, 800, 599.5 }, 800, 600));
    EXPECT_TRUE (needsSourceRect ({ 0, 0.6, 800, 600 }, 800, 600));
    EXPECT_TRUE (needsSourceRect ({ 0, 28, 800, 572 }, 800, 600));
    EXPECT_TRUE (needsSourceRect ({ 0, 0, 799, 600 }, 800, 600));
}
