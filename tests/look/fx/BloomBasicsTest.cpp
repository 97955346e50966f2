/*
 * Checks two bloom helpers: one turns an opacity into an 8-bit alpha, the other tells whether a
 * path holds anything to draw.
 */
#include "look/fx/BloomBasics.h"

#include <gtest/gtest.h>

TEST (Bloom, OpacityBecomesAlpha)
{
    EXPECT_EQ (Bloom::opacityToAlpha (0.0f), 0);
    EXPECT_EQ (Bloom::opacityToAlpha (-1.0f), 0);
    EXPECT_EQ (Bloom::opacityToAlpha (1.0f), 255);
    EXPECT_EQ (Bloom::opacityToAlpha (1.5f), 255);
    // 0.5 x 255 = 127.5 rounds up to 128, and 0.22 x 255 = 56.1 gives 56.
    EXPECT_EQ (Bloom::opacityToAlpha (0.5f), 128);
    EXPECT_EQ (Bloom::opacityToAlpha (0.22f), 56);
}

TEST (Bloom, APathOfMovesHasNoSegments)
{
    juce::Path moves;
    moves.startNewSubPath (1, 1);
    moves.startNewSubPath (5, 5);
    EXPECT_FALSE (Bloom::hasSegments (moves));
    EXPECT_FALSE (Bloom::hasSegments (juce::Path()));

    juce::Path square;
    square.addRectangle (0, 0, 1, 1);
    EXPECT_TRUE (Bloom::hasSegments (square));
}
