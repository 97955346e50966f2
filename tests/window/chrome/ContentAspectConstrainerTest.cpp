#include "window/chrome/ContentAspectConstrainer.h"

#include <gtest/gtest.h>

TEST (ContentAspectConstrainer, AppliesTheRatioToTheContentOnly)
{
    ContentAspectConstrainer c;
    c.setSizeLimits (460, 300, 100000, 100000);
    c.ratio = 2.0;
    c.topBorder = 30;
    c.sideBorder = 10;
    const juce::Rectangle<int> limits (0, 0, 100000, 100000);

    // Dragging the bottom edge: the content's width follows its height.
    auto bounds = juce::Rectangle<int> (100, 100, 1010, 530);
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, false, false, true, false);
    EXPECT_EQ (bounds.getHeight() - 30, 500);
    EXPECT_EQ (bounds.getWidth() - 10, 1000);
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (100, 100));

    // Dragging the top edge: the bottom stays where it was.
    bounds = { 100, 50, 1010, 480 };
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, true, false, false, false);
    EXPECT_EQ (bounds.getBottom(), 530);
    EXPECT_EQ ((bounds.getWidth() - 10) * 1.0 / (bounds.getHeight() - 30), 2.0);

    // Dragging the left edge: the right edge stays where it was.
    bounds = { 50, 100, 1060, 430 };
    c.checkBounds (bounds, { 100, 100, 1010, 430 }, limits, false, true, false, false);
    EXPECT_EQ (bounds.getRight(), 1110);
    EXPECT_EQ ((bounds.getWidth() - 10) * 1.0 / (bounds.getHeight() - 30), 2.0);

    // A border of a third of the size or more is not a title bar: the ratio takes the whole.
    c.topBorder = 200;
    bounds = { 0, 0, 1010, 600 };
    c.checkBounds (bounds, { 0, 0, 1010, 500 }, limits, false, false, true, false);
    EXPECT_EQ (bounds.getWidth() - 10, 2 * bounds.getHeight());
}
