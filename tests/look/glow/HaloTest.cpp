#include "look/glow/Halo.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"

#include "../LookTestSupport.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using Bloom::Halo;

namespace
{
const juce::Colour kHaloRed (0xFFFF2020), kHaloBlue (0xFF2040FF);

juce::Path cellPath (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

juce::Image emptyImage (int w = 120, int h = 80)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

bool allTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

struct GlowOn
{
    WidgetPaint::Scope scope { true, 1.0f, AccentPaint {} };
};

/** The tinted halo's glow around `path` at `scale`, beside an untinted one's in white: the
    alpha every tinted pixel must keep. */
std::pair<juce::Image, juce::Image> tintedBesideWhite (Halo& tinted, const juce::Path& path, float scale)
{
    Halo white (tinted.getProfile());
    white.area = tinted.area;
    auto a = emptyImage (juce::roundToInt (120 * scale), juce::roundToInt (80 * scale)), b = a.createCopy();
    juce::Graphics ga (a), gb (b);
    ga.addTransform (juce::AffineTransform::scale (scale));
    gb.addTransform (juce::AffineTransform::scale (scale));
    tinted.render (ga, path, kHaloRed, 20.0f, 1.0f);
    white.render (gb, path, juce::Colours::white, 20.0f, 1.0f);
    return { a, b };
}

/** Walks a tinted glow's pixels beside the white glow's: every pixel keeps the white's alpha,
    and check (x, y, ours, alpha) sees each whose alpha is minAlpha or more. Returns how many. */
template <typename Check>
int forEachLitPixel (const juce::Image& tinted, const juce::Image& white, int minAlpha, Check&& check)
{
    int lit = 0, alphaChanged = 0;
    forEachPixelPair (tinted, white, [&] (int x, int y, const juce::PixelARGB& ours, const juce::PixelARGB& whitePixel)
                      {
        const auto alpha = whitePixel.getAlpha();
        alphaChanged += ours.getAlpha() != alpha ? 1 : 0;
        if (alpha < minAlpha)
            return;
        ++lit;
        check (x, y, ours, alpha); });
    EXPECT_EQ (alphaChanged, 0) << "pixels whose alpha the tint changed";
    return lit;
}
} // namespace

TEST (Halo, DrawsNothingWhenThereIsNothingToGlow)
{
    struct Case
    {
        const char* what;
        bool glowOn;
        juce::Path path;
        float size, strength;
    };
    juce::Path moves;
    moves.startNewSubPath (10, 10);
    moves.startNewSubPath (50, 40);
    const Case cases[] {
        { "glow off", false, cellPath (40, 30, 30, 20), 20.0f, 1.0f },
        { "empty path", true, juce::Path(), 20.0f, 1.0f },
        { "moves only", true, moves, 20.0f, 1.0f },
        { "size 0", true, cellPath (40, 30, 30, 20), 0.0f, 1.0f },
        { "strength 0", true, cellPath (40, 30, 30, 20), 20.0f, 0.0f },
        { "size NaN", true, cellPath (40, 30, 30, 20), std::nanf (""), 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WidgetPaint::Scope scope (c.glowOn, 1.0f, AccentPaint {});
        Halo halo (Bloom::Profile::Cell);
        auto image = emptyImage();
        {
            juce::Graphics g (image);
            halo.render (g, c.path, kHaloRed, c.size, c.strength);
        }
        EXPECT_TRUE (allTransparent (image));
        EXPECT_EQ (halo.scratchRenders(), 0);
    }
}

TEST (Halo, GlowsAroundTheShapeInItsColourFadingWithDistance)
{
    GlowOn on;
    Halo halo (Bloom::Profile::Key);
    auto image = emptyImage();
    {
        juce::Graphics g (image);
        halo.render (g, cellPath (40, 30, 30, 20), kHaloRed, 20.0f, 1.0f);
    }
    const auto near = image.getPixelAt (37, 40), far = image.getPixelAt (25, 40), farther = image.getPixelAt (5, 40);
    EXPECT_GT (near.getAlpha(), far.getAlpha());
    EXPECT_GT (far.getAlpha(), farther.getAlpha());
    EXPECT_GT (far.getAlpha(), 0);
    EXPECT_GT (near.getRed(), 4 * near.getBlue());
    // Symmetric: the glow is centred on the shape (no offset).
    EXPECT_NEAR (image.getPixelAt (37, 40).getAlpha(), image.getPixelAt (72, 40).getAlpha(), 2);
    EXPECT_NEAR (image.getPixelAt (55, 27).getAlpha(), image.getPixelAt (55, 52).getAlpha(), 2);
}

TEST (Halo, IdenticalRendersBlurOnceAndAColourChangeDoesNotBlurAgain)
{
    GlowOn on;
    auto& cache = BlurMaskCache::shared();
    Halo halo (Bloom::Profile::Bar);
    const auto path = cellPath (33.25f, 21.5f, 17, 29); // a place no other test uses
    auto image = emptyImage();
    juce::Graphics g (image);

    const auto misses = cache.misses();
    halo.render (g, path, kHaloRed, 24.0f, 1.0f);
    EXPECT_EQ (cache.misses(), misses + 3); // one mask per layer
    EXPECT_EQ (halo.shadowSet().compositesBuilt(), 1);

    halo.render (g, path, kHaloRed, 24.0f, 1.0f);
    EXPECT_EQ (cache.misses(), misses + 3);
    EXPECT_EQ (halo.shadowSet().compositesBuilt(), 1);

    halo.render (g, path, kHaloBlue, 24.0f, 1.0f);
    EXPECT_EQ (cache.misses(), misses + 3);
    EXPECT_EQ (halo.shadowSet().compositesBuilt(), 2);

    // A new strength changes opacity only; a new size changes the radii.
    halo.render (g, path, kHaloBlue, 24.0f, 0.5f);
    EXPECT_EQ (cache.misses(), misses + 3);
    halo.render (g, path, kHaloBlue, 48.0f, 0.5f);
    EXPECT_GT (cache.misses(), misses + 3);
}

TEST (Halo, KeptImageIsReusedUntilSomethingThatShapesItChanges)
{
    GlowOn on;
    Halo halo (Bloom::Profile::Cell);
    halo.area = { 0, 0, 120, 80 };
    halo.feather = 6;
    const auto path = cellPath (40, 30, 30, 20);
    auto image = emptyImage();
    juce::Graphics g (image);

    halo.render (g, path, kHaloRed, 20.0f, 1.0f);
    halo.render (g, path, kHaloRed, 20.0f, 1.0f);
    EXPECT_EQ (halo.scratchRenders(), 1);

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    juce::Colour colour = kHaloRed;
    float size = 20.0f, strength = 1.0f;
    juce::Path shape = path;
    const Change changes[] {
        { "colour", [&]
          { colour = kHaloBlue; } },
        { "size", [&]
          { size = 22.0f; } },
        { "strength", [&]
          { strength = 0.7f; } },
        { "feather", [&]
          { halo.feather = 8; } },
        { "area", [&]
          { halo.area = { 0, 0, 118, 80 }; } },
        { "path", [&]
          { shape = cellPath (41, 30, 30, 20); } },
    };
    int expected = 1;
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        halo.render (g, shape, colour, size, strength);
        EXPECT_EQ (halo.scratchRenders(), ++expected);
        halo.render (g, shape, colour, size, strength);
        EXPECT_EQ (halo.scratchRenders(), expected);
    }

    WidgetPaint::Scope brighter (true, 1.5f, AccentPaint {});
    halo.render (g, shape, colour, size, strength);
    EXPECT_EQ (halo.scratchRenders(), expected + 1);
}

TEST (Halo, FeatherFadesTheGlowToNothingAtTheAreaBorder)
{
    GlowOn on;
    Halo feathered (Bloom::Profile::Key), plain (Bloom::Profile::Key);
    feathered.area = plain.area = { 0, 0, 120, 80 };
    feathered.feather = 10;
    // A shape close to the left border, so its glow reaches it.
    const auto path = cellPath (8, 30, 30, 20);
    auto a = emptyImage(), b = emptyImage();
    {
        juce::Graphics ga (a), gb (b);
        feathered.render (ga, path, kHaloRed, 20.0f, 1.0f);
        plain.render (gb, path, kHaloRed, 20.0f, 1.0f);
    }
    EXPECT_GT (b.getPixelAt (0, 40).getAlpha(), 0);
    EXPECT_EQ (a.getPixelAt (0, 40).getAlpha(), 0);
    EXPECT_LT (a.getPixelAt (4, 40).getAlpha(), b.getPixelAt (4, 40).getAlpha());
    EXPECT_GT (a.getPixelAt (4, 40).getAlpha(), 0);
    // Past the feather nothing changes.
    EXPECT_EQ (a.getPixelAt (60, 25).getAlpha(), b.getPixelAt (60, 25).getAlpha());
}

namespace
{
/** Where two images of one size differ, as "x,y" of the first such pixel; empty when equal. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return juce::String (x) + "," + juce::String (y);
    return {};
}

/** A backdrop the glow blends over, so that a pixel drawn twice or not at all shows. */
juce::Image backdrop (int w, int h)
{
    auto image = emptyImage (w, h);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80204060), 0.0f, 0.0f, juce::Colour (0xF0806020), (float) w, (float) h, false));
    g.fillAll();
    return image;
}

/** The glows the area's kept image must reproduce: filled and stroked, small and long, near a
    corner of the area and in its middle, at the common pixel scales and one between them. */
struct KeptGlowCase
{
    const char* what;
    float scale;
    juce::Rectangle<int> area;
    juce::Path path;
    bool stroked;
    float size;
};

std::vector<KeptGlowCase> keptGlowCases()
{
    juce::Path diagonal;
    diagonal.startNewSubPath (70, 60);
    diagonal.lineTo (150, 110);
    juce::Path ring;
    ring.addEllipse (90, 70, 30, 30);
    ring.addEllipse (140, 70, 12, 12);
    return {
        { "cell, scale 1", 1.0f, { 20, 10, 200, 160 }, cellPath (100, 70, 24, 18), false, 16.0f },
        { "cell, scale 2", 2.0f, { 20, 10, 200, 160 }, cellPath (100, 70, 24, 18), false, 16.0f },
        { "discs, scale 1", 1.0f, { 30, 20, 170, 140 }, ring, false, 20.0f },
        { "line, scale 1", 1.0f, { 20, 10, 200, 160 }, diagonal, true, 14.0f },
        { "line, scale 2", 2.0f, { 21, 13, 200, 160 }, diagonal, true, 14.0f },
        { "line, scale 1.5", 1.5f, { 21, 13, 200, 160 }, diagonal, true, 14.0f },
    };
}

void renderGlow (Halo& halo, juce::Image& image, const KeptGlowCase& c, juce::Colour colour)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    if (c.stroked)
        halo.render (g, c.path, colour, c.size, juce::PathStrokeType (3.0f));
    else
        halo.render (g, c.path, colour, c.size, 1.0f);
}

/** The backdrop of a case: 260 by 200 at its pixel scale. */
juce::Image caseBackdrop (const KeptGlowCase& c)
{
    return backdrop (juce::roundToInt (260 * c.scale), juce::roundToInt (200 * c.scale));
}

/** The case's glow drawn by one halo and then by the other, each on a backdrop of its own. */
std::pair<juce::Image, juce::Image> glowsOfBoth (Halo& first, Halo& second, const KeptGlowCase& c, juce::Colour colour)
{
    auto a = caseBackdrop (c), b = caseBackdrop (c);
    renderGlow (first, a, c, colour);
    renderGlow (second, b, c, colour);
    return { a, b };
}
} // namespace

TEST (Halo, AnAreaGlowClearOfItsBorderEqualsTheGlowDrawnWithoutAnArea)
{
    GlowOn on;
    for (const auto& c : keptGlowCases())
    {
        if (c.scale != 1.0f && c.scale != 2.0f)
            continue; // between device pixels the kept image is resampled once more
        SCOPED_TRACE (c.what);
        Halo kept (Bloom::Profile::Cell), straight (Bloom::Profile::Cell);
        kept.area = c.area;
        kept.feather = 1; // a kept image, with a border no glow reaches
        const auto [a, b] = glowsOfBoth (kept, straight, c, kHaloRed);
        ASSERT_EQ (kept.scratchRenders(), 1);
        EXPECT_EQ (firstDifference (a, b), juce::String());
    }
}

TEST (Halo, APlainAreaGlowIsKeptAndCutAtTheAreaWithoutChangingAPixelInside)
{
    // Without feather or tint an area glow still goes through the kept image on whole device
    // pixels: only the area's pixels are laid. Inside the area it equals the glow drawn straight,
    // outside it draws nothing, even where the glow reaches past the border.
    GlowOn on;
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const KeptGlowCase c { "cell at the border", scale, { 40, 30, 120, 100 }, cellPath (44, 60, 30, 20), false, 40.0f };
        Halo kept (Bloom::Profile::Bar), straight (Bloom::Profile::Bar);
        kept.area = c.area;
        const auto before = caseBackdrop (c);
        const auto [a, b] = glowsOfBoth (kept, straight, c, kHaloRed);
        const auto w = before.getWidth(), h = before.getHeight();
        EXPECT_EQ (kept.scratchRenders(), 1);
        const auto inside = (c.area.toFloat() * scale).toNearestInt();
        int differing = 0, outsideLit = 0, insideLit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (inside.contains (x, y))
                {
                    differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
                    insideLit += b.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                }
                else
                {
                    differing += a.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                    outsideLit += b.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                }
            }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (outsideLit, 100); // the straight glow does reach past the border
        EXPECT_GT (insideLit, 1000);
    }
}

TEST (Halo, AKeptImageRenderedAgainHoldsNothingOfTheGlowBefore)
{
    GlowOn on;
    const auto cases = keptGlowCases();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Another glow first, elsewhere in the area and reaching its border.
        auto before = c;
        before.path = cellPath ((float) c.area.getX() + 2.0f, (float) c.area.getBottom() - 30.0f, 60.0f, 26.0f);
        before.stroked = false;

        for (const bool tinted : { false, true })
        {
            SCOPED_TRACE (tinted ? "tinted" : "one colour");
            Halo reused (Bloom::Profile::Key), fresh (Bloom::Profile::Key);
            reused.area = fresh.area = c.area;
            reused.feather = fresh.feather = 12;
            if (tinted)
            {
                Bloom::EmitterTint tint (20.0f);
                tint.addRect ({ 60, 40, 40, 40 }, kHaloRed);
                tint.addRect ({ 150, 100, 40, 40 }, kHaloBlue);
                tint.applyTo (reused);
                tint.applyTo (fresh);
            }
            auto scrap = caseBackdrop (c);
            renderGlow (reused, scrap, before, kHaloBlue);
            const auto [a, b] = glowsOfBoth (reused, fresh, c, kHaloRed);
            ASSERT_EQ (reused.scratchRenders(), 2);
            EXPECT_EQ (firstDifference (a, b), juce::String());
        }
    }
}

TEST (Halo, TintColoursTheGlowByPositionAndKeepsItsShape)
{
    GlowOn on;
    Halo tinted (Bloom::Profile::Cell), white (Bloom::Profile::Cell);
    tinted.area = white.area = { 0, 0, 120, 80 };
    const juce::Rectangle<float> left (20, 30, 20, 20), right (80, 30, 20, 20);
    juce::Path path;
    path.addRectangle (left);
    path.addRectangle (right);

    Bloom::EmitterTint tint (20.0f);
    tint.addRect (left, kHaloRed);
    tint.addRect (right, kHaloBlue);
    tint.applyTo (tinted);
    ASSERT_TRUE (tinted.hasTint());

    auto a = emptyImage(), b = emptyImage();
    {
        juce::Graphics ga (a), gb (b);
        tinted.render (ga, path, kHaloRed, 20.0f, 1.0f);
        white.render (gb, path, juce::Colours::white, 20.0f, 1.0f);
    }
    const auto byLeft = a.getPixelAt (16, 40), byRight = a.getPixelAt (104, 40);
    EXPECT_GT (byLeft.getRed(), 3 * byLeft.getBlue());
    EXPECT_GT (byRight.getBlue(), 3 * byRight.getRed());
    for (auto x : { 16, 60, 104 })
        EXPECT_EQ (a.getPixelAt (x, 40).getAlpha(), b.getPixelAt (x, 40).getAlpha());

    // Same emitters again: the kept image is drawn, nothing is rendered.
    Bloom::EmitterTint again (20.0f);
    again.addRect (left, kHaloRed);
    again.addRect (right, kHaloBlue);
    again.applyTo (tinted);
    juce::Graphics ga (a);
    tinted.render (ga, path, kHaloRed, 20.0f, 1.0f);
    EXPECT_EQ (tinted.scratchRenders(), 1);
}

TEST (Halo, TintBlendsItsGridPointsBilinearly)
{
    // A tint that changes linearly with position is met exactly between its grid points (every
    // 4 device pixels), up to the 8-bit rounding: each pixel of the glow takes the tint at its
    // own place, at the untinted glow's alpha. Both scales put the grid at different pixels.
    GlowOn on;
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Halo tinted (Bloom::Profile::Cell), white (Bloom::Profile::Cell);
        tinted.area = white.area = { 0, 0, 120, 80 };
        const auto ramp = [] (juce::Point<float> p)
        {
            return juce::Colour::fromRGB ((juce::uint8) juce::jlimit (0.0f, 255.0f, 2.0f * p.x),
                                          (juce::uint8) juce::jlimit (0.0f, 255.0f, 3.0f * p.y),
                                          (juce::uint8) juce::jlimit (0.0f, 255.0f, 250.0f - 2.0f * p.x));
        };
        tinted.setTint (ramp, 7);
        const auto path = cellPath (40, 25, 40, 30);
        auto a = emptyImage (juce::roundToInt (120 * scale), juce::roundToInt (80 * scale)), b = a.createCopy();
        {
            juce::Graphics ga (a), gb (b);
            ga.addTransform (juce::AffineTransform::scale (scale));
            gb.addTransform (juce::AffineTransform::scale (scale));
            tinted.render (ga, path, kHaloRed, 20.0f, 1.0f);
            white.render (gb, path, juce::Colours::white, 20.0f, 1.0f);
        }
        int worst = 0;
        const auto lit = forEachLitPixel (a, b, 64, [&] (int x, int y, const juce::PixelARGB& ours, int alpha)
                                          {
            const auto want = ramp ({ (float) x / scale, (float) y / scale });
            auto channel = [alpha] (juce::uint8 c)
            { return juce::roundToInt ((float) c * (float) alpha / 255.0f); };
            worst = std::max ({ worst, std::abs (ours.getRed() - channel (want.getRed())), std::abs (ours.getGreen() - channel (want.getGreen())), std::abs (ours.getBlue() - channel (want.getBlue())) }); });
        EXPECT_LE (worst, 1);
        EXPECT_GT (lit, 1000);
    }
}

TEST (Halo, ATintThatRepeatsDownItsRowsIsBlendedAsEverywhereElse)
{
    // Two lanes, each coloured by x alone, as a history of colours in lanes is: rows inside a
    // lane share a blend, rows across the lanes' border blend both lanes. Every lit pixel is the
    // bilinear blend of the four grid points (every 4 device pixels) around it at its alpha.
    GlowOn on;
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto lanes = [] (juce::Point<float> p)
        {
            const auto x = (juce::uint8) ((int) p.x * 7);
            return p.y < 40.0f ? juce::Colour::fromRGB (x, 40, (juce::uint8) (255 - x)) : juce::Colour::fromRGB (200, x, 30);
        };
        Halo tinted (Bloom::Profile::Cell);
        tinted.area = { 0, 0, 120, 80 };
        tinted.setTint (lanes, 5);
        const auto [a, b] = tintedBesideWhite (tinted, cellPath (20, 20, 80, 40), scale);
        int worst = 0;
        const auto lit = forEachLitPixel (a, b, 1, [&] (int x, int y, const juce::PixelARGB& ours, int alpha)
                                          {
            const int gx = x / 4 * 4, gy = y / 4 * 4;
            const auto fx = (float) (x - gx) / 4.0f, fy = (float) (y - gy) / 4.0f;
            const auto at = [&] (int px, int py)
            { return lanes ({ (float) px / scale, (float) py / scale }); };
            auto channel = [&] (juce::uint8 (juce::Colour::*c)() const noexcept, juce::uint8 got)
            {
                const auto top = (float) (at (gx, gy).*c)() * (1.0f - fx) + (float) (at (gx + 4, gy).*c)() * fx;
                const auto bottom = (float) (at (gx, gy + 4).*c)() * (1.0f - fx) + (float) (at (gx + 4, gy + 4).*c)() * fx;
                const auto want = (top * (1.0f - fy) + bottom * fy) * (float) alpha / 255.0f;
                return (int) std::ceil (std::abs ((float) got - want) - 0.5f);
            };
            worst = std::max ({ worst, channel (&juce::Colour::getRed, ours.getRed()), channel (&juce::Colour::getGreen, ours.getGreen()), channel (&juce::Colour::getBlue, ours.getBlue()) }); });
        EXPECT_LE (worst, 1);
        EXPECT_GT (lit, 1000);
    }
}

TEST (Halo, ATintByHeightOnlyGivesEachRowItsOwnColourAndFollowsANewTint)
{
    // Colours that jump from one device row to the next: each glowing pixel is its row's colour
    // at the untinted alpha, rounded once, with no blend from the rows around it. A new tint
    // with a new key colours the same glow anew.
    GlowOn on;
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto stripes = [scale] (int seed)
        {
            return [scale, seed] (juce::Point<float> p)
            {
                const auto row = juce::roundToInt (p.y * scale) * seed;
                return juce::Colour::fromRGB ((juce::uint8) (row * 37), (juce::uint8) (row * 11 + 90), (juce::uint8) (255 - row * 37));
            };
        };
        Halo tinted (Bloom::Profile::Cell);
        tinted.area = { 0, 0, 120, 80 };
        for (const auto seed : { 1, 3 })
        {
            SCOPED_TRACE (seed);
            tinted.setTint (stripes (seed), (juce::uint64) seed, Halo::TintVaries::byHeightOnly);
            const auto [a, b] = tintedBesideWhite (tinted, cellPath (40, 25, 40, 30), scale);
            int wrong = 0;
            const auto lit = forEachLitPixel (a, b, 1, [&] (int, int y, const juce::PixelARGB& ours, int alpha)
                                              {
                const auto want = stripes (seed) ({ 0.0f, (float) y / scale });
                auto channel = [alpha] (juce::uint8 c)
                { return juce::roundToInt ((float) c * (float) alpha / 255.0f); };
                if (ours.getRed() != channel (want.getRed()) || ours.getGreen() != channel (want.getGreen()) || ours.getBlue() != channel (want.getBlue()))
                    ++wrong; });
            EXPECT_EQ (wrong, 0);
            EXPECT_GT (lit, 1000);
        }
    }
}

TEST (Halo, StrokedPathsGlowAlongTheStroke)
{
    GlowOn on;
    Halo halo (Bloom::Profile::Bar);
    juce::Path line;
    line.startNewSubPath (10, 40);
    line.lineTo (110, 40);
    auto thin = emptyImage(), thick = emptyImage();
    {
        juce::Graphics g (thin);
        halo.render (g, line, kHaloRed, 24.0f, juce::PathStrokeType (1.0f));
    }
    {
        juce::Graphics g (thick);
        halo.render (g, line, kHaloRed, 24.0f, juce::PathStrokeType (12.0f));
    }
    EXPECT_GT (thin.getPixelAt (60, 42).getAlpha(), 0);
    EXPECT_GT (thick.getPixelAt (60, 50).getAlpha(), thin.getPixelAt (60, 50).getAlpha());
}

TEST (Halo, RendersAtThePixelScaleOfTheTarget)
{
    GlowOn on;
    Halo one (Bloom::Profile::Key), two (Bloom::Profile::Key);
    const auto path = cellPath (40, 30, 30, 20);
    auto a = emptyImage(), b = emptyImage (240, 160);
    {
        juce::Graphics ga (a), gb (b);
        gb.addTransform (juce::AffineTransform::scale (2.0f));
        one.render (ga, path, kHaloRed, 20.0f, 1.0f);
        two.render (gb, path, kHaloRed, 20.0f, 1.0f);
    }
    // The same logical spot carries about the same light at either scale.
    for (auto x : { 37, 30, 22 })
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (a.getPixelAt (x, 40).getAlpha(), b.getPixelAt (2 * x, 80).getAlpha(), 12);
    }
}

TEST (Halo, HugeAreasDrawNothingRatherThanAllocateWithoutLimit)
{
    GlowOn on;
    Halo halo (Bloom::Profile::Cell);
    halo.area = { 0, 0, 20000, 50 };
    halo.feather = 4;
    auto image = emptyImage();
    juce::Graphics g (image);
    halo.render (g, cellPath (10, 10, 20, 20), kHaloRed, 20.0f, 1.0f);
    EXPECT_EQ (halo.scratchRenders(), 0);
    EXPECT_TRUE (allTransparent (image));
}

TEST (Halo, RandomShapesSizesAndAreasNeverCrash)
{
    GlowOn on;
    juce::Random random (20261213); // fixed seed: the same rounds every run
    auto anyFloat = [&]
    {
        switch (random.nextInt (6))
        {
            case 0:
                return std::numeric_limits<float>::quiet_NaN();
            case 1:
                return std::numeric_limits<float>::infinity();
            case 2:
                return -1.0e12f;
            case 3:
                return 3.0e9f;
            default:
                return random.nextFloat() * 300.0f - 100.0f;
        }
    };
    for (int round = 0; round < 300; ++round)
    {
        auto image = emptyImage (160, 120);
        Halo halo ((Bloom::Profile) random.nextInt (8));
        if (random.nextBool())
            halo.area = { random.nextInt (400) - 200, random.nextInt (400) - 200, random.nextInt (400) - 50, random.nextInt (400) - 50 };
        halo.feather = random.nextInt (60) - 10;
        juce::Path path;
        path.startNewSubPath (anyFloat(), anyFloat());
        path.lineTo (anyFloat(), anyFloat());
        path.quadraticTo (anyFloat(), anyFloat(), anyFloat(), anyFloat());
        path.closeSubPath();
        if (random.nextBool())
        {
            Bloom::EmitterTint tint (anyFloat());
            tint.addRect ({ anyFloat(), anyFloat(), anyFloat(), anyFloat() }, kHaloRed);
            tint.addSegment ({ anyFloat(), anyFloat() }, { anyFloat(), anyFloat() }, kHaloBlue, kHaloRed, anyFloat());
            tint.applyTo (halo);
        }
        const float size = anyFloat();
        {
            juce::Graphics g (image);
            if (random.nextBool())
                halo.render (g, path, kHaloRed, size, anyFloat());
            else
                halo.render (g, path, kHaloBlue, size, juce::PathStrokeType (std::abs (random.nextFloat() * 20.0f)));
        }
        if (! (size > 0.0f && std::isfinite (size)))
        {
            SCOPED_TRACE (round);
            EXPECT_TRUE (allTransparent (image));
            EXPECT_EQ (halo.scratchRenders(), 0);
        }
    }
}

namespace
{
/** A transparent image of a logical size at a pixel scale, painted by `paint`. */
template <typename Paint>
juce::Image paintedAt (float scale, juce::Point<int> size, Paint&& paint)
{
    auto image = emptyImage (juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}
} // namespace

TEST (Halo, RectanglesGlowAsAPathOfThemDoesWithinTheWorkedOutTolerance)
{
    // Bars as a level meter has them, in an area, plain, tinted and feathered, on whole device
    // pixels (worked out) and between them (the path's own route, the same pixels).
    struct Case
    {
        const char* what;
        float scale;
        bool tinted;
        int feather;
        int tolerance;
    };
    const Case cases[] {
        { "scale 1", 1.0f, false, 0, RectangleGlow::kDropShadowTolerance },
        { "scale 2, tinted", 2.0f, true, 0, RectangleGlow::kDropShadowTolerance },
        { "scale 1, feathered", 1.0f, false, 10, RectangleGlow::kDropShadowTolerance },
        { "scale 1.5, the path's route", 1.5f, true, 0, 0 },
    };
    const std::vector<juce::Rectangle<float>> bars { { 12, 50, 40, 90 }, { 60, 80, 40, 60 } };
    juce::Path path;
    for (const auto& r : bars)
        path.addRectangle (r);
    const auto tint = [] (juce::Point<float> p)
    { return juce::Colour::fromHSV (p.y / 160.0f, 0.8f, 1.0f, 1.0f); };

    GlowOn on;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Halo fromPath (Bloom::Profile::Bar), fromRectangles (Bloom::Profile::Bar);
        for (auto* halo : { &fromPath, &fromRectangles })
        {
            halo->area = { 0, 0, 112, 160 };
            halo->feather = c.feather;
            if (c.tinted)
                halo->setTint (tint, 7);
        }
        const auto expected = paintedAt (c.scale, { 112, 160 }, [&] (juce::Graphics& g)
                                         { fromPath.render (g, path, kHaloRed, 40.0f, 1.0f); });
        const auto glowOfBars = [&] (juce::Graphics& g)
        { fromRectangles.renderRectangles (g, bars, kHaloRed, 40.0f, 1.0f); };
        const auto actual = paintedAt (c.scale, { 112, 160 }, glowOfBars);
        paintedAt (c.scale, { 112, 160 }, glowOfBars); // drawn again unchanged: the kept image serves
        EXPECT_EQ (fromRectangles.scratchRenders(), 1);
        EXPECT_LE (largestChannelDifference (expected, actual), c.tolerance);
        EXPECT_GT (actual.getPixelAt (juce::roundToInt (6 * c.scale), juce::roundToInt (100 * c.scale)).getAlpha(), 0); // glow left of the first bar
    }
}

namespace
{
/** A history that scrolls left a column at a time, as the waveform's envelope: a ring of
    extents, drawn as one closed outline from column 0 to the newest. */
struct ScrollingHistory
{
    explicit ScrollingHistory (int n)
        : columns (n)
        , tops ((size_t) n, 40.0f)
        , bottoms ((size_t) n, 40.0f)
    {
    }

    void write (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto swing = 6.0f + 30.0f * random.nextFloat();
            tops[(size_t) newest] = 40.0f - swing;
            bottoms[(size_t) newest] = 40.0f + swing * random.nextFloat();
            newest = (newest + 1) % columns;
        }
    }

    void outline (juce::Path& into, int from, int to) const
    {
        const auto at = [this] (const std::vector<float>& v, int i)
        { return v[(size_t) ((newest + i) % columns)]; };
        into.clear();
        into.startNewSubPath ((float) from, from == 0 ? 40.0f : at (tops, from));
        for (int i = from; i <= to; ++i)
            into.lineTo ((float) i, at (tops, i));
        for (int i = to; i >= from; --i)
            into.lineTo ((float) i, at (bottoms, i));
        into.closeSubPath();
    }

    int columns, newest = 0;
    std::vector<float> tops, bottoms;
    juce::Random random { 17 };
};

} // namespace

TEST (Halo, AScrollingGlowEqualsTheGlowOfTheWholeShapeDrawnAfresh)
{
    // Moved and laid only where columns came in or left, the glow stays within a few steps of
    // the whole shape blurred again (the shrunk blur's grid falls differently on a part), frame
    // after frame, whatever the step, with feather and tint, at both whole pixel scales.
    constexpr int kScrollTolerance = 3;
    struct Case
    {
        const char* what;
        float scale;
        bool tinted;
        int feather;
    };
    const Case cases[] { { "scale 1", 1.0f, false, 0 }, { "scale 1, feathered and tinted", 1.0f, true, 12 }, { "scale 2, feathered", 2.0f, false, 12 } };
    const int steps[] { 1, 1, 0, 3, 1, 40, 2, 199, 1, 5, -1, 1, 1 };
    const auto tint = [] (juce::Point<float> p)
    { return juce::Colour::fromHSV (p.x / 200.0f, 0.7f, 1.0f, 1.0f); };

    GlowOn on;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScrollingHistory history (200);
        history.write (200);
        Halo scrolling (Bloom::Profile::Bar);
        scrolling.area = { 0, 0, 200, 80 };
        scrolling.feather = c.feather;
        int renders = 0;
        for (const auto step : steps)
        {
            SCOPED_TRACE (step);
            history.write (juce::jmax (0, step));
            if (c.tinted)
                scrolling.setTint (tint, 3);
            Bloom::Halo::ScrollingShape shape;
            shape.columns = history.columns;
            shape.scrolled = step;
            shape.key = 11;
            shape.pathOf = [&history] (juce::Path& into, int from, int to)
            { history.outline (into, from, to); };

            Halo fresh (Bloom::Profile::Bar);
            fresh.area = scrolling.area;
            fresh.feather = c.feather;
            if (c.tinted)
                fresh.setTint (tint, 3);
            juce::Path whole;
            history.outline (whole, 0, history.columns - 1);

            const auto expected = paintedAt (c.scale, { 200, 80 }, [&] (juce::Graphics& g)
                                             { fresh.render (g, whole, kHaloRed, 28.0f, 1.0f); });
            const auto actual = paintedAt (c.scale, { 200, 80 }, [&] (juce::Graphics& g)
                                           { scrolling.renderScrolling (g, shape, kHaloRed, 28.0f, 1.0f); });
            const auto w = actual.getWidth();
            EXPECT_LE (largestChannelDifference (expected, actual), kScrollTolerance);
            EXPECT_GT (actual.getPixelAt (w / 2, juce::roundToInt (40 * c.scale)).getAlpha(), 0);
            renders += step != 0 ? 1 : 0;
            // An unmoved shape is drawn from the kept image.
            EXPECT_EQ (scrolling.scratchRenders(), renders);
        }
    }
}

TEST (Halo, GlowsOfManyWidgetsInOnePaintLoopLookAsEachAlone)
{
    // The window paints many widgets one after another in one process, and their halos share
    // the blurred masks kept between paints: each widget's glow, painted amid the others, must
    // be the picture it gives alone. Sizes, colours, profiles, routes and scales all differ.
    struct Case
    {
        const char* what;
        Bloom::Profile profile;
        juce::Path path;
        juce::Colour colour;
        float size, scale;
        juce::Rectangle<int> area;
        bool rectangles;
    };
    juce::Path ring;
    ring.addEllipse (30.0f, 20.0f, 40.0f, 40.0f);
    const std::vector<Case> cases {
        { "cell, no area", Bloom::Profile::Cell, cellPath (40, 30, 30, 20), kHaloRed, 20.0f, 1.0f, {}, false },
        { "same cell, larger glow", Bloom::Profile::Cell, cellPath (40, 30, 30, 20), kHaloRed, 28.0f, 1.0f, {}, false },
        { "same cell, scale 2", Bloom::Profile::Cell, cellPath (40, 30, 30, 20), kHaloBlue, 20.0f, 2.0f, { 0, 0, 120, 80 }, false },
        { "disc in an area", Bloom::Profile::Node, ring, kHaloBlue, 30.0f, 1.0f, { 10, 0, 100, 80 }, false },
        { "bars worked out", Bloom::Profile::Bar, cellPath (20, 10, 20, 60), kHaloRed, 16.0f, 1.0f, { 0, 0, 120, 80 }, true },
    };
    const GlowOn glow;
    const auto paint = [] (Halo& halo, const Case& c)
    {
        auto image = emptyImage (juce::roundToInt (120 * c.scale), juce::roundToInt (80 * c.scale));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        halo.area = c.area;
        if (c.rectangles)
            halo.renderRectangles (g, { c.path.getBounds() }, c.colour, c.size, 1.0f);
        else
            halo.render (g, c.path, c.colour, c.size, 1.0f);
        return image;
    };

    std::vector<juce::Image> alone;
    for (const auto& c : cases)
    {
        BlurMaskCache::shared().clear();
        Halo halo (c.profile);
        alone.push_back (paint (halo, c));
    }

    BlurMaskCache::shared().clear();
    std::vector<std::unique_ptr<Halo>> halos;
    for (const auto& c : cases)
        halos.push_back (std::make_unique<Halo> (c.profile));
    for (int frame = 0; frame < 3; ++frame)
        for (size_t i = 0; i < cases.size(); ++i)
        {
            SCOPED_TRACE (juce::String (cases[i].what) + ", frame " + juce::String (frame));
            EXPECT_EQ (largestChannelDifference (paint (*halos[i], cases[i]), alone[i]), 0);
        }
}

namespace
{
/** A wavy trace two logical pixels thick across a 200 × 80 area, as a span a column of pixels
    at `scale`: the shape `renderColumns` takes, the same at any scale. */
std::vector<ColumnGlow::Column> waveColumns (float scale)
{
    std::vector<ColumnGlow::Column> columns;
    for (int x = 0; x < juce::roundToInt (200.0f * scale); ++x)
    {
        const auto centre = 40.0f + 25.0f * std::sin (((float) x + 0.5f) / scale / 13.0f);
        columns.push_back ({ x, (centre - 1.0f) * scale, (centre + 1.0f) * scale, 1.0f });
    }
    return columns;
}

/** Writes a picture for a person to look at beside the test's figures. */
void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    if (juce::FileOutputStream stream (file); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

TEST (Halo, AGlowLaidAtHalfResolutionKeepsThePictureLaidAtTheDevices)
{
    // At scale 2 the worked-out and the scrolling glow may be laid a pixel per 2 × 2 device
    // pixels and expanded, plain, feathered and tinted; at scale 1 there is nothing to halve:
    // the same pixels. The worked-out glow narrows its layers by what the halving adds and stays
    // within a few 8-bit steps, but for the outermost device pixels of an unfeathered area,
    // where the expansion holds the edge pixel (feathered, they are transparent): left out.
    // The scrolling glow's mask blur takes its sigma at scale 1, half a device pixel wider a
    // layer, and the expansion softens it a little more: up to 28 steps at the tips of a
    // jagged envelope's spikes, 2.5 on average.
    struct Case
    {
        const char* what;
        float scale;
        bool scrolling, tinted;
        int feather;
        int largest;
        double mean;
    };
    constexpr int kWorkedOutTolerance = 6; // steps of any premultiplied channel
    constexpr double kWorkedOutMean = 0.3; // steps on average
    constexpr int kScrollingTolerance = 28;
    constexpr double kScrollingMean = 2.5;
    const Case cases[] {
        { "columns, scale 2", 2.0f, false, false, 0, kWorkedOutTolerance, kWorkedOutMean },
        { "columns, scale 2, feathered and tinted by height", 2.0f, false, true, 12, kWorkedOutTolerance, kWorkedOutMean },
        { "columns, scale 1", 1.0f, false, true, 12, 0, 0.0 },
        { "scrolling, scale 2", 2.0f, true, false, 0, kScrollingTolerance, kScrollingMean },
        { "scrolling, scale 2, feathered and tinted", 2.0f, true, true, 12, kScrollingTolerance, kScrollingMean },
        { "scrolling, scale 1", 1.0f, true, true, 12, 0, 0.0 },
    };
    const auto byHeight = [] (juce::Point<float> p)
    { return juce::Colour::fromHSV (p.y / 80.0f, 0.7f, 1.0f, 1.0f); };
    const auto anywhere = [] (juce::Point<float> p)
    { return juce::Colour::fromHSV (p.x / 200.0f, 0.7f, 1.0f, 1.0f); };

    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/look/halo-halved");
    folder.createDirectory();
    GlowOn on;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScrollingHistory history (200);
        history.write (200);
        Halo device (Bloom::Profile::Bar), halved (Bloom::Profile::Bar);
        halved.resolution = Halo::Resolution::halfAtScaleTwo;
        std::array<juce::Image, 2> pictures;
        int i = 0;
        for (auto* halo : { &device, &halved })
        {
            halo->area = { 0, 0, 200, 80 };
            halo->feather = c.feather;
            if (c.tinted && c.scrolling)
                halo->setTint (anywhere, 5);
            else if (c.tinted)
                halo->setTint (byHeight, 5, Halo::TintVaries::byHeightOnly);
            pictures[(size_t) i++] = paintedAt (c.scale, { 200, 80 }, [&] (juce::Graphics& g)
                                                {
                if (! c.scrolling)
                {
                    EXPECT_TRUE (halo->renderColumns (g, waveColumns (halo->layScale (g)), kHaloRed, 30.0f, 1.0f));
                    return;
                }
                Bloom::Halo::ScrollingShape shape;
                shape.columns = history.columns;
                shape.key = 11;
                shape.pathOf = [&history] (juce::Path& into, int from, int to)
                { history.outline (into, from, to); };
                halo->renderScrolling (g, shape, kHaloRed, 28.0f, 1.0f); });
        }
        const auto inside = [&] (const juce::Image& image)
        {
            const auto border = juce::roundToInt (c.scale) - 1; // device pixels held from the edge
            auto b = image.getBounds();
            return withAreasCleared (image, { b.removeFromLeft (border), b.removeFromRight (border), b.removeFromTop (border), b.removeFromBottom (border) });
        };
        const auto full = inside (pictures[0]), half = inside (pictures[1]);
        const auto stem = juce::String (c.what).replace (", ", "-").replace (" ", "-");
        writePng (full, folder.getChildFile (stem + "-device.png"));
        writePng (half, folder.getChildFile (stem + "-halved.png"));
        const auto difference = channelDifference (full, half);
        EXPECT_LE (difference.largest, c.largest);
        EXPECT_LE (difference.mean(), c.mean);
        EXPECT_GT (channelDifference (half, emptyImage (half.getWidth(), half.getHeight())).mean(), 4.0); // the glow is there
    }
}

TEST (Halo, AGlowLaidAtHalfResolutionLandsWhereItsAreaLiesOnTheDevice)
{
    // Blended straight into the renderer's pixels at scale 2, the glow of a component at an odd
    // offset is the picture the same glow has at the origin, moved by twice the offset.
    const juce::Point<int> offset (7, 5);
    GlowOn on;
    std::array<juce::Image, 2> pictures;
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        Halo halo (Bloom::Profile::Bar);
        halo.resolution = Halo::Resolution::halfAtScaleTwo;
        halo.area = { 0, 0, 200, 80 };
        pictures[i] = paintedAt (2.0f, juce::Point<int> (200, 80) + offset, [&] (juce::Graphics& g)
                                 {
            g.setOrigin (i == 0 ? juce::Point<int>() : offset);
            EXPECT_TRUE (halo.renderColumns (g, waveColumns (halo.layScale (g)), kHaloRed, 30.0f, 1.0f)); });
    }
    const auto atOrigin = pictures[0].getClippedImage ({ 0, 0, 400, 160 });
    const auto moved = pictures[1].getClippedImage ({ 2 * offset.x, 2 * offset.y, 400, 160 });
    EXPECT_EQ (largestChannelDifference (moved, atOrigin), 0);
    EXPECT_GT (channelDifference (atOrigin, emptyImage (400, 160)).mean(), 4.0); // the glow is there
}

TEST (Halo, AGlowAtHalfResolutionFollowsAChangeOfScaleAsAFreshHaloDrawsIt)
{
    // The kept image laid at half resolution at scale 2 is as large as the one laid at scale 1:
    // moved between displays, each paint must be what a halo that never painted gives there.
    GlowOn on;
    ScrollingHistory history (200);
    history.write (200);
    Bloom::Halo::ScrollingShape shape;
    shape.columns = history.columns;
    shape.scrolled = 0;
    shape.key = 11;
    shape.pathOf = [&history] (juce::Path& into, int from, int to)
    { history.outline (into, from, to); };
    const auto glowOf = [&] (Halo& halo, bool scrolling)
    {
        return [&halo, &shape, scrolling] (juce::Graphics& g)
        {
            if (scrolling)
                halo.renderScrolling (g, shape, kHaloRed, 28.0f, 1.0f);
            else
                halo.renderColumns (g, waveColumns (halo.layScale (g)), kHaloRed, 30.0f, 1.0f);
        };
    };
    for (const auto scrolling : { false, true })
    {
        SCOPED_TRACE (scrolling ? "scrolling" : "columns");
        Halo moved (Bloom::Profile::Bar);
        moved.resolution = Halo::Resolution::halfAtScaleTwo;
        moved.area = { 0, 0, 200, 80 };
        moved.feather = 12;
        for (const auto scale : { 2.0f, 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            Halo fresh (Bloom::Profile::Bar);
            fresh.resolution = moved.resolution;
            fresh.area = moved.area;
            fresh.feather = moved.feather;
            const auto expected = paintedAt (scale, { 200, 80 }, glowOf (fresh, scrolling));
            EXPECT_EQ (largestChannelDifference (paintedAt (scale, { 200, 80 }, glowOf (moved, scrolling)), expected), 0);
        }
    }
}
