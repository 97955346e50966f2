#include "look/glow/DropShadowSet.h"

#include "look/glow/Bloom.h"
#include "look/glow/MaskBlur.h"

#include <gtest/gtest.h>

#include <cmath>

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
/** The glow worked out the plain way: each layer's mask blurred at full resolution and laid over
    the target in its colour in turn, widest first. */
juce::Image plainGlow (const DropShadowSet& set, const juce::Path& shape, float scale, juce::Point<int> size)
{
    juce::Image target (juce::Image::ARGB, size.x, size.y, true);
    for (const auto& layer : set.layers)
    {
        if (layer.colour.getAlpha() == 0)
            continue;
        const auto sigma = Bloom::sigmaFor (layer.radius, scale);
        const auto area = shape.getBoundsTransformed (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().expanded ((int) std::ceil (3.0f * sigma) + 1);
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics mg (mask);
            mg.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
            mg.setColour (juce::Colours::white);
            mg.fillPath (shape);
        }
        MaskBlur::gaussian (mask, sigma);
        const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto at = area.getPosition() + juce::Point<int> (x, y);
                if (! target.getBounds().contains (at))
                    continue;
                // Premultiplied source over, rounded as an 8-bit pixel is.
                const auto m = (juce::uint32) mask.getPixelAt (x, y).getAlpha();
                const auto a = (m * layer.colour.getAlpha() + 127) / 255;
                const juce::PixelARGB source ((juce::uint8) a, (juce::uint8) ((layer.colour.getRed() * a + 127) / 255), (juce::uint8) ((layer.colour.getGreen() * a + 127) / 255), (juce::uint8) ((layer.colour.getBlue() * a + 127) / 255));
                reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (at.x, at.y))->blend (source);
            }
    }
    return target;
}
} // namespace

TEST (DropShadowSet, TheGlowMatchesThreeFullResolutionBlursLaidInTurn)
{
    // The wide layers blur on a shrunk mask and all three are laid in one pass: the picture keeps
    // the plain way's reach, strength and colour within 6 of 255 in any channel of any pixel.
    constexpr int kTolerance = 6;
    juce::Path curve;
    curve.startNewSubPath (20.0f, 90.0f);
    curve.cubicTo (60.0f, 10.0f, 100.0f, 150.0f, 150.0f, 60.0f);
    juce::Path stroked;
    juce::PathStrokeType (1.5f).createStrokedPath (stroked, curve);
    struct Case
    {
        const char* name;
        juce::Path shape;
        std::array<int, 3> radii;
        float scale;
    };
    const Case cases[] { { "cell, tight", rectanglePath (60, 50, 40, 30), { 8, 4, 2 }, 1.0f },
                         { "cell, wide", rectanglePath (60, 50, 40, 30), { 40, 16, 4 }, 1.0f },
                         { "trace, scope glow", stroked, { 8, 4, 2 }, 2.0f },
                         { "trace, wide", stroked, { 24, 12, 4 }, 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlurMaskCache cache;
        DropShadowSet set (cache);
        // Three colours, two of them strong: faint layers or layers of one colour laid in either
        // order look alike.
        set.layers[0] = { juce::Colour (0xFF2040FF).withAlpha ((juce::uint8) 200), c.radii[0] };
        set.layers[1] = { juce::Colour (0xFF40FF40).withAlpha ((juce::uint8) 200), c.radii[1] };
        set.layers[2] = { juce::Colour (0xFFFFE080).withAlpha ((juce::uint8) 230), c.radii[2] };
        const juce::Point<int> size (juce::roundToInt (180.0f * c.scale), juce::roundToInt (150.0f * c.scale));
        juce::Image ours (juce::Image::ARGB, size.x, size.y, true);
        set.layInto (ours, {}, c.scale, c.shape);
        const auto plain = plainGlow (set, c.shape, c.scale, size);

        int worst = 0, lit = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto a = ours.getPixelAt (x, y).getPixelARGB(), b = plain.getPixelAt (x, y).getPixelARGB();
                worst = std::max ({ worst, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                lit += b.getAlpha() > 8 ? 1 : 0;
            }
        EXPECT_LE (worst, kTolerance);
        EXPECT_GT (lit, 1000);
        printf ("DEBUG worst %d\n", worst); // the comparison saw a glow, not two empty pictures
    }
}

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

TEST (DropShadowSet, AGlowThatChangesEveryPaintStopsFillingTheCacheWhileShapesThatComeRoundStayCached)
{
    juce::Image target (juce::Image::ARGB, 200, 120, true);

    // A level that moves every paint: after the streak its masks no longer go into the cache.
    BlurMaskCache churned;
    DropShadowSet moving (churned);
    setLayers (moving, juce::Colours::orange);
    for (int frame = 0; frame < 4 * DropShadowSet::kChurnStreak; ++frame)
        moving.layInto (target, {}, 1.0f, rectanglePath (20, 20, 30, 10.0f + (float) frame * 0.5f));
    EXPECT_EQ (churned.size(), (size_t) (3 * DropShadowSet::kChurnStreak));

    // A beat bar's four lit blocks in turn: each blurred once, then drawn from the cache.
    BlurMaskCache kept;
    DropShadowSet beats (kept);
    setLayers (beats, juce::Colours::orange);
    for (int frame = 0; frame < 4 * DropShadowSet::kChurnStreak; ++frame)
        beats.layInto (target, {}, 1.0f, rectanglePath (20.0f + 40.0f * (float) (frame % 4), 40, 30, 30));
    EXPECT_EQ (kept.misses(), 12u);
}

TEST (DropShadowSet, AGlowLaidIntoAWindowEqualsTheSamePixelsOfTheWholeGlow)
{
    // The layers are written into whatever part of the device the target shows: light from a
    // shape partly or wholly outside the window reaches into it as it does into a whole picture.
    struct Case
    {
        const char* name;
        juce::Rectangle<int> window; // device pixels of the whole glow the small target shows
        float scale;
    };
    const Case cases[] { { "shape straddles the left edge", { 70, 20, 120, 120 }, 1.0f },
                         { "shape wholly outside", { 135, 20, 60, 140 }, 1.0f },
                         { "window inside the shape", { 70, 60, 30, 20 }, 1.0f },
                         { "twice the scale, corner", { 180, 160, 140, 120 }, 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shape = rectanglePath (50, 40, 80, 60);
        BlurMaskCache wholeCache, cutCache;
        DropShadowSet whole (wholeCache), cut (cutCache);
        for (auto* set : { &whole, &cut })
        {
            set->layers[0] = { juce::Colour (0xFF40C0FF).withAlpha ((juce::uint8) 90), 48 };
            set->layers[1] = { juce::Colour (0xFF40C0FF).withAlpha ((juce::uint8) 140), 20 };
            set->layers[2] = { juce::Colour (0xFFFFE080).withAlpha ((juce::uint8) 230), 6 };
        }
        const auto side = juce::roundToInt (360.0f * c.scale);
        juce::Image all (juce::Image::ARGB, side, side, true);
        whole.layInto (all, { -side / 4, -side / 4 }, c.scale, shape);
        juce::Image part (juce::Image::ARGB, c.window.getWidth(), c.window.getHeight(), true);
        cut.layInto (part, c.window.getPosition(), c.scale, shape);

        int worst = 0, lit = 0;
        for (int y = 0; y < part.getHeight(); ++y)
            for (int x = 0; x < part.getWidth(); ++x)
            {
                const auto a = part.getPixelAt (x, y).getPixelARGB();
                const auto b = all.getPixelAt (x + c.window.getX() + side / 4, y + c.window.getY() + side / 4).getPixelARGB();
                worst = std::max ({ worst, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                lit += b.getAlpha() > 8 ? 1 : 0;
            }
        EXPECT_EQ (worst, 0);
        EXPECT_GT (lit, 400); // the window saw light, not two empty pictures
    }
}
