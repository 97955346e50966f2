/*
 * Checks the shadow layer by the pixels it gives back. The first test sends one layer through a
 * chain of key changes and compares the result of each step with a new layer given the same
 * shapes, so leftovers of a partial redraw show up. The others check where shadows fall and that
 * unusable shapes draw nothing. An update returns the image, and columnsDrawn() then tells how
 * much that latest update drew, so it is read before the next one.
 */
#include "widgets/keyboard/PhotoShadowLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Shapes = std::vector<juce::Rectangle<float>>;

// Largest alpha difference over the two images, from 0 to 255. Images of unequal bounds give 256,
// more than a pair of pixels can, so a wrong size never passes as a match. Colour is not compared.
int worstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = std::max (worst, std::abs ((int) a.getPixelAt (x, y).getAlpha() - (int) b.getPixelAt (x, y).getAlpha()));
    return worst;
}

// The 400 by 60 layer in physical pixels at this scale: 2.0 gives 800 by 120. The shadow moves
// down by 2 units, which are scaled too, and is 0x80 opaque where it is solid.
PhotoShadowLayer::Look lookAt (float scale, int radius)
{
    return { juce::roundToInt (400.0f * scale), juce::roundToInt (60.0f * scale), scale, radius, 2, 0x80 };
}

// Key-like strips along a 400 by 60 layer, some overlapping, some reaching past its edges.
const Shapes kStrips { { -6.0f, 0.0f, 14.5f, 36.0f }, { 40.3f, 0.0f, 11.2f, 36.0f }, { 49.0f, 0.0f, 12.7f, 36.0f }, { 120.6f, -8.0f, 9.9f, 80.0f }, { 200.25f, 30.0f, 6.0f, 40.0f }, { 330.0f, 0.0f, 11.0f, 36.0f }, { 392.1f, 10.0f, 20.0f, 20.0f } };

// Copies strips by index, 0 to 6, without a check. Keep the indices ascending: the unchanged step
// is found by comparing vectors, and that takes order into account.
Shapes pick (std::initializer_list<size_t> which)
{
    Shapes out;
    for (const auto i : which)
        out.push_back (kStrips[i]);
    return out;
}
} // namespace

TEST (PhotoShadowLayer, KeyChangesRedrawOnlyNearThemAndGiveTheLayerAFreshOneWouldDraw)
{
    const std::vector<Shapes> steps { pick ({ 0, 1, 2, 3, 4, 5, 6 }), pick ({ 0, 1, 3, 4, 5, 6 }), pick ({ 0, 3, 4, 5, 6 }), pick ({ 0, 2, 3, 4, 5, 6 }), pick ({ 0, 2, 3, 5 }), pick ({ 2, 3, 5, 6 }), pick ({ 2, 3, 5, 6 }), pick ({ 1, 2, 3, 4, 5 }), pick ({}), pick ({ 4 }) };
    // Radii for the exact kernel and for the box passes, at one and two physical pixels.
    for (const auto& [scale, radius] : { std::pair { 1.0f, 2 }, std::pair { 2.0f, 3 }, std::pair { 1.0f, 7 }, std::pair { 2.0f, 6 } })
    {
        PhotoShadowLayer kept;
        int partial = 0;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& shown = kept.update (steps[i], lookAt (scale, radius));
            const auto drawn = kept.columnsDrawn();
            PhotoShadowLayer fresh;
            ASSERT_EQ (worstDifference (shown, fresh.update (steps[i], lookAt (scale, radius))), 0) << "step " << i << " at scale " << scale << ", radius " << radius;
            if (i > 0 && steps[i] == steps[i - 1])
            {
                EXPECT_EQ (drawn, 0) << "nothing changed at step " << i;
            }
            if (i > 0 && drawn > 0 && drawn < shown.getWidth())
                ++partial;
        }
        // Nine steps follow the first and one repeats its predecessor, so at least five of the
        // other eight must draw fewer columns than the layer has.
        EXPECT_GE (partial, 5) << "most single changes redraw part of the layer";
    }
}

TEST (PhotoShadowLayer, ShadowsLieUnderTheirShapesMovedDownAndNowhereElse)
{
    PhotoShadowLayer layer;
    const auto look = lookAt (2.0f, 3);
    const auto& image = layer.update ({ { 100.0f, 10.0f, 40.0f, 30.0f } }, look);
    ASSERT_EQ (image.getWidth(), 800);
    ASSERT_EQ (image.getHeight(), 120);
    EXPECT_EQ (image.getPixelAt (240, 54).getAlpha(), 0x80) << "solid inside, at the look's alpha";
    EXPECT_EQ (image.getPixelAt (240, 54).getRed(), 0) << "black";
    // The shape's rows 20 to 80 move down by 2 × 2 = 4 pixels to 24 to 84. Rows 23 and 84 lie just
    // outside its two edges, so their blur has to match.
    EXPECT_EQ (image.getPixelAt (240, 23).getAlpha(), image.getPixelAt (240, 84).getAlpha()) << "moved down by the offset";
    EXPECT_GT (image.getPixelAt (196, 54).getAlpha(), 0) << "blurred beyond the edge";
    EXPECT_EQ (image.getPixelAt (150, 54).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (600, 54).getAlpha(), 0);

    // Painters leave out what lies beyond the content: no shadow may lie there.
    const auto content = layer.content();
    EXPECT_LT (content.getWidth(), 120);
    int outside = 0, inside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            (content.contains (x, y) ? inside : outside) += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ (outside, 0);
    EXPECT_GT (inside, 80 * 60);

    // No shapes: clear.
    layer.update ({}, look);
    EXPECT_EQ (layer.image().getPixelAt (240, 54).getAlpha(), 0);
    EXPECT_GT (layer.columnsDrawn(), 0);

    // Another scale draws a new layer of the new size.
    layer.update ({ { 100.0f, 10.0f, 40.0f, 30.0f } }, lookAt (1.0f, 3));
    EXPECT_EQ (layer.image().getWidth(), 400);
    EXPECT_EQ (layer.image().getPixelAt (120, 27).getAlpha(), 0x80);

    layer.reset();
    EXPECT_FALSE (layer.image().isValid());
}

TEST (PhotoShadowLayer, ShapesWithoutSizeOrNumbersDrawNothingAndBreakNothing)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    PhotoShadowLayer layer;
    const auto look = lookAt (1.0f, 4);
    const Shapes odd { { nan, 0.0f, 10.0f, 10.0f }, { 0.0f, nan, 10.0f, 10.0f }, { -inf, 0.0f, inf, 10.0f }, { 50.0f, 0.0f, 0.0f, 10.0f }, { 1.0e30f, 0.0f, 5.0f, 5.0f }, { -1.0e30f, 0.0f, 5.0f, 5.0f } };
    // Counts the lit pixels of row 30. The ordinary shape below covers rows 2 to 52 once moved
    // down, so it crosses this row.
    const auto lit = [&]
    {
        int count = 0;
        for (int x = 0; x < layer.image().getWidth(); ++x)
            count += layer.image().getPixelAt (x, 30).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    for (const auto& shape : odd)
    {
        layer.update ({ shape }, look);
        EXPECT_EQ (lit(), 0) << shape.toString();
        // An ordinary shape after each odd one shows that the odd one left no broken state behind.
        layer.update ({ { 10.0f, 0.0f, 20.0f, 50.0f } }, look);
        EXPECT_GT (lit(), 0);
        layer.update ({}, look);
        EXPECT_EQ (lit(), 0);
    }
}
