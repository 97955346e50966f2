#include "look/glow/DropShadowSet.h"

#include <gtest/gtest.h>

namespace
{
juce::Path rectanglePath (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

void setLayers (DropShadowSet& set, juce::Colour colour)
{
    set.layers[0] = { colour.withAlpha ((juce::uint8) 60), 8 };
    set.layers[1] = { colour.withAlpha ((juce::uint8) 110), 4 };
    set.layers[2] = { colour.withAlpha ((juce::uint8) 220), 2 };
}
} // namespace

TEST (DropShadowSet, ResizingAgainAndAgainKeepsTheCacheWithinItsBudget)
{
    BlurMaskCache cache (200 * 1024);
    DropShadowSet set (cache);
    setLayers (set, juce::Colours::orange);
    juce::Image target (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (target);

    for (int size = 20; size < 300; size += 3) // a window dragged larger step by step
    {
        set.render (g, rectanglePath (10, 10, (float) size, (float) size * 0.75f));
        EXPECT_LE (cache.bytes(), cache.budget());
    }
    EXPECT_EQ (cache.misses(), 3u * 94u);
    EXPECT_LT (cache.size(), 3u * 94u);
    EXPECT_GT (cache.size(), 0u);
}

TEST (DropShadowSet, EntryCountIsBoundedToo)
{
    BlurMaskCache cache;
    DropShadowSet set (cache);
    set.layers[2] = { juce::Colours::white, 1 };
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (target);
    for (int i = 0; i < (int) BlurMaskCache::kMaxEntries + 40; ++i)
        set.render (g, rectanglePath (1.0f + (float) i * 0.125f, 1, 4, 4));
    EXPECT_LE (cache.size(), BlurMaskCache::kMaxEntries);
}

TEST (DropShadowSet, CountsHitsAndMissesAndKeepsRecentMasks)
{
    BlurMaskCache cache;
    DropShadowSet set (cache);
    setLayers (set, juce::Colours::orange);
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);

    set.render (g, rectanglePath (20, 20, 30, 30));
    EXPECT_EQ (cache.misses(), 3u);
    EXPECT_EQ (cache.hits(), 0u);
    set.render (g, rectanglePath (20, 20, 30, 30));
    EXPECT_EQ (cache.misses(), 3u);
    EXPECT_EQ (cache.hits(), 3u);

    // Two layers of one radius share one mask.
    set.layers[1].radius = 8;
    set.render (g, rectanglePath (20, 20, 30, 30));
    EXPECT_EQ (cache.misses(), 3u);

    // A transparent layer needs no mask.
    set.layers[0].colour = juce::Colours::transparentBlack;
    set.layers[1].colour = juce::Colours::transparentBlack;
    set.render (g, rectanglePath (60, 20, 10, 10));
    EXPECT_EQ (cache.misses(), 4u);
}

TEST (DropShadowSet, AMaskLargerThanTheBudgetIsDrawnButNotKept)
{
    BlurMaskCache cache (1000);
    DropShadowSet set (cache);
    set.layers[2] = { juce::Colours::white, 2 };
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (target);
        set.render (g, rectanglePath (20, 20, 50, 50));
    }
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_GT (target.getPixelAt (18, 40).getAlpha(), 0);
}

TEST (DropShadowSet, LayersAreLaidWidestFirst)
{
    BlurMaskCache cache;
    DropShadowSet set (cache);
    set.layers[0] = { juce::Colour (0xFF0000FF), 10 };
    set.layers[2] = { juce::Colour (0xFFFF0000), 2 };
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (target);
        set.render (g, rectanglePath (30, 30, 40, 40));
    }
    // Inside the shape the tight red layer lies over the wide blue one.
    const auto centre = target.getPixelAt (50, 50);
    EXPECT_EQ (centre.getRed(), 255);
    EXPECT_LT (centre.getBlue(), 5);
    // Far out only the wide layer reaches.
    const auto outside = target.getPixelAt (50, 20);
    EXPECT_GT (outside.getBlue(), outside.getRed());
}
