/*
 * Checks, from a table of windows, which area in points is captured and what size in pixels the
 * picture gets. Each row gives a window, a title bar height and a limit on the shorter side, and
 * both output sizes must come out even.
 */
#include "platform/video/VideoCaptureGeometry.h"

#include <gtest/gtest.h>

TEST (VideoCaptureGeometry, CutsTheTitleBarScalesAndKeepsSizesEven)
{
    struct Case
    {
        const char* name;
        VideoFrameSource::Geometry window;
        // A maxShortSide of 0 means no limit.
        int titleBar, maxShortSide;
        juce::Rectangle<int> area;
        int width, height;
    };
    // With the cap at 1080, 2000 × 1344 shrinks by 1080 / 1344 to a width of 1607.1, which becomes
    // 1608. At whole scales an odd row or column is cut from the area, but at 1.5 the area stays
    // and 76.5 pixels become 78.
    const Case cases[] = {
        { "retina with a title bar", { 1000, 700, 2.0 }, 28, 0, { 0, 28, 1000, 672 }, 2000, 1344 },
        { "capped at 1080", { 1000, 700, 2.0 }, 28, 1080, { 0, 28, 1000, 672 }, 1608, 1080 },
        { "cap equal to the short side", { 1000, 700, 2.0 }, 28, 1344, { 0, 28, 1000, 672 }, 2000, 1344 },
        { "cap above the short side", { 1000, 700, 1.0 }, 0, 1080, { 0, 0, 1000, 700 }, 1000, 700 },
        { "one point", { 1, 1, 1.0 }, 0, 0, { 0, 0, 1, 1 }, 2, 2 },
        { "odd width made even by its last column", { 3, 10, 1.0 }, 0, 0, { 0, 0, 2, 10 }, 2, 10 },
        { "the first-start window, odd both ways", { 1273, 855, 1.0 }, 34, 0, { 0, 34, 1272, 820 }, 1272, 820 },
        { "odd at a whole scale of three", { 5, 7, 3.0 }, 0, 0, { 0, 0, 4, 6 }, 12, 18 },
        { "odd and capped", { 1273, 855, 1.0 }, 34, 410, { 0, 34, 1272, 820 }, 636, 410 },
        { "title bar taller than the window", { 400, 300, 1.0 }, 500, 0, { 0, 299, 400, 1 }, 400, 2 },
        { "negative title bar", { 400, 300, 1.0 }, -5, 0, { 0, 0, 400, 300 }, 400, 300 },
        { "fractional scale rounds", { 101, 51, 1.5 }, 0, 0, { 0, 0, 101, 51 }, 152, 78 },
        { "no size at all", { 0, -4, 0.0 }, 0, 0, { 0, 0, 1, 1 }, 2, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = VideoCaptureGeometry::of (c.window, c.titleBar, c.maxShortSide);
        EXPECT_EQ (g.areaPoints, c.area);
        EXPECT_EQ (g.outWidth, c.width);
        EXPECT_EQ (g.outHeight, c.height);
    }
}
