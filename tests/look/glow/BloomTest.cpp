/*
 * Checks the numbers behind a glow without drawing one: layer radii, opacities, sigmas and the
 * hash of a path. Sizes pass through layersFor to give three layers of radius and opacity, and
 * sigmaFor turns a radius and pixel scale into a blur width. layerGlow gathers such values into
 * one struct and also depends on the WidgetPaint::Scope alive at the time of the call.
 */
#include "look/glow/Bloom.h"
#include "look/WidgetPaint.h"

#include <gtest/gtest.h>

namespace
{
juce::Path rectPath (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}
} // namespace

TEST (Bloom, RadiiRoundToEvenPixelsAndNeverBelowOne)
{
    struct Case
    {
        float value;
        int radius;
    };
    // The expected values fit rounding to the nearest whole number, then dropping an odd one to
    // the even number below, with a floor of one: 7.4 goes to 7 and then 6, 8.6 to 9 and then 8,
    // while 9.5 reaches 10.
    const Case cases[] { { 7.4f, 6 }, { 2.6f, 2 }, { 1.6f, 2 }, { 1.4f, 1 }, { 0.3f, 1 }, { 0.0f, 1 }, { -3.0f, 1 }, { 8.0f, 8 }, { 8.6f, 8 }, { 9.5f, 10 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Bloom::evenRadius (c.value), c.radius);
    }
}

TEST (Bloom, BarLayersAtSize24AndTheirSigmasAtScale2)
{
    const auto layers = Bloom::layersFor (Bloom::Profile::Bar, 24.0f, 1.0f, 1.0f);
    EXPECT_EQ (layers[0].radius, 6);
    EXPECT_EQ (layers[1].radius, 4);
    EXPECT_EQ (layers[2].radius, 2);
    EXPECT_FLOAT_EQ (layers[0].opacity, 0.22f);
    EXPECT_FLOAT_EQ (layers[2].opacity, 0.80f);

    // At scale 2 the three sigmas lie on one line, 0.88 × radius + 0.44, so radius 6 gives 5.28 +
    // 0.44 = 5.72.
    EXPECT_NEAR (Bloom::sigmaFor (layers[0].radius, 2.0f), 5.72f, 1e-5f);
    EXPECT_NEAR (Bloom::sigmaFor (layers[1].radius, 2.0f), 3.96f, 1e-5f);
    EXPECT_NEAR (Bloom::sigmaFor (layers[2].radius, 2.0f), 2.2f, 1e-5f);
}

TEST (Bloom, TinyKeyGlowHasRadiusOneEverywhereAndOpacityFollowsAmountAndStrength)
{
    for (const auto& l : Bloom::layersFor (Bloom::Profile::Key, 0.5f, 1.0f, 1.0f))
        EXPECT_EQ (l.radius, 1);

    // Key layer 2 opacity 0.9 × amount 0.5 × strength 2 = 0.9; clamped at 1 for larger products.
    EXPECT_FLOAT_EQ (Bloom::layersFor (Bloom::Profile::Key, 10.0f, 0.5f, 2.0f)[2].opacity, 0.9f);
    EXPECT_FLOAT_EQ (Bloom::layersFor (Bloom::Profile::Key, 10.0f, 1.0f, 3.0f)[2].opacity, 1.0f);
    // The glow amount widens the layers too.
    EXPECT_EQ (Bloom::layersFor (Bloom::Profile::Key, 10.0f, 2.0f, 1.0f)[0].radius, 24);
}

TEST (Bloom, UnknownProfileGetsTheNeutralLook)
{
    // A value outside the enum must still yield usable factors and a label.
    const auto f = Bloom::factorsOf ((Bloom::Profile) 42);
    EXPECT_FLOAT_EQ (f.radius[0], 0.60f);
    EXPECT_FLOAT_EQ (f.opacity[1], 0.42f);
    EXPECT_STREQ (Bloom::labelOf ((Bloom::Profile) 42), "Bloom.render.?");
    EXPECT_STREQ (Bloom::labelOf (Bloom::Profile::Cell), "Bloom.render.Cell");
}

TEST (Bloom, LayerGlowUsesTheBarLookWhateverTheProfile)
{
    // The scope is not passed to layerGlow; it works by being alive, so it must be declared before
    // the calls.
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    const auto key = Bloom::layerGlow (Bloom::Profile::Key, 24.0f, 2.0f, 1.0f, 3);
    const auto bar = Bloom::layerGlow (Bloom::Profile::Bar, 24.0f, 2.0f, 1.0f, 3);
    EXPECT_NEAR (key.sigma0, 5.72f, 1e-5f);
    EXPECT_NEAR (key.sigma2, 2.2f, 1e-5f);
    EXPECT_FLOAT_EQ (key.alpha1, 0.42f);
    EXPECT_FLOAT_EQ (key.feather, 6.0f);
    EXPECT_FLOAT_EQ (key.sigma1, bar.sigma1);
    EXPECT_FLOAT_EQ (key.alpha0, bar.alpha0);
}

TEST (Bloom, LayerGlowIsEmptyWhenNothingGlows)
{
    auto isZero = [] (const GpuFx::LayerGlow& l)
    { return l.sigma0 == 0.0f && l.alpha0 == 0.0f && l.sigma1 == 0.0f && l.alpha1 == 0.0f && l.sigma2 == 0.0f && l.alpha2 == 0.0f && l.feather == 0.0f; };
    {
        WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
        EXPECT_TRUE (isZero (Bloom::layerGlow (Bloom::Profile::Bar, 24.0f, 1.0f, 0.0f, 2)));
        EXPECT_TRUE (isZero (Bloom::layerGlow (Bloom::Profile::Bar, 0.0f, 1.0f, 1.0f, 2)));
        // The control case: with size and strength both above zero the result must not be empty,
        // or the checks above would prove nothing.
        EXPECT_FALSE (isZero (Bloom::layerGlow (Bloom::Profile::Bar, 24.0f, 1.0f, 1.0f, 2)));
    }
    // The first scope has ended with its block, so this disabled one alone decides the result.
    WidgetPaint::Scope off (false, 1.0f, AccentPaint {});
    EXPECT_TRUE (isZero (Bloom::layerGlow (Bloom::Profile::Bar, 24.0f, 1.0f, 1.0f, 2)));
}

TEST (Bloom, PathHashFollowsGeometryToAnEighthOfAPixel)
{
    const auto base = Bloom::pathHash (rectPath (10, 10, 20, 8));
    EXPECT_EQ (base, Bloom::pathHash (rectPath (10, 10, 20, 8)));
    // In eighths of a pixel, 10 is 80 and 10.125 is 81, so the hash changes; 10.02 is 80.16, which
    // still counts as 80.
    EXPECT_NE (base, Bloom::pathHash (rectPath (10.125f, 10, 20, 8)));
    EXPECT_NE (base, Bloom::pathHash (rectPath (10, 10.125f, 20, 8)));
    EXPECT_NE (base, Bloom::pathHash (rectPath (10, 10, 20, 9)));
    EXPECT_EQ (base, Bloom::pathHash (rectPath (10.02f, 10, 20, 8))); // below the quantum

    // Same end points, different element kinds.
    juce::Path line, curve;
    line.startNewSubPath (0, 0);
    line.lineTo (10, 10);
    curve.startNewSubPath (0, 0);
    curve.quadraticTo (5, 0, 10, 10);
    EXPECT_NE (Bloom::pathHash (line), Bloom::pathHash (curve));

    // Negative coordinates keep their sign apart.
    EXPECT_NE (Bloom::pathHash (rectPath (-4, 3, 2, 2)), Bloom::pathHash (rectPath (4, 3, 2, 2)));
    EXPECT_NE (Bloom::pathHash (rectPath (3, -4, 2, 2)), Bloom::pathHash (rectPath (3, 4, 2, 2)));
}
