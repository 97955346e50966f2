#include "look/glow/DoubledImage.h"

#include "support/PixelDifference.h"
#include "support/RendererStates.h"

#include <gtest/gtest.h>

namespace
{
/** The expansion worked out pixel by pixel, as a reference: each device pixel weighs its half
    pixel 9, the neighbours on its own side across and down 3 each and the diagonal one 1 (in
    sixteenths, rounded), edge pixels held beyond the image and nothing outside `used`. */
juce::Image expandedByHand (const juce::Image& half, juce::Rectangle<int> used)
{
    juce::Image out (juce::Image::ARGB, 2 * half.getWidth(), 2 * half.getHeight(), true);
    const auto at = [&] (int x, int y, int channel) -> int
    {
        x = juce::jlimit (0, half.getWidth() - 1, x);
        y = juce::jlimit (0, half.getHeight() - 1, y);
        if (! used.contains (x, y))
            return 0;
        const juce::Image::BitmapData data (half, juce::Image::BitmapData::readOnly);
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
        const int values[] { p->getAlpha(), p->getRed(), p->getGreen(), p->getBlue() };
        return values[channel];
    };
    const juce::Image::BitmapData data (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            const auto hx = x / 2, hy = y / 2;
            const auto sx = hx + (x % 2 == 0 ? -1 : 1), sy = hy + (y % 2 == 0 ? -1 : 1);
            int c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (9 * at (hx, hy, k) + 3 * at (sx, hy, k) + 3 * at (hx, sy, k) + at (sx, sy, k) + 8) / 16;
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB ((juce::uint8) c[0], (juce::uint8) c[1], (juce::uint8) c[2], (juce::uint8) c[3]);
        }
    return out;
}
} // namespace

TEST (DoubledImage, EachPixelBlendsItsFourNearestHalfPixelsAndNothingOutsideTheUsedPart)
{
    // Parts inside, at each border and over all of the half image, of even and odd sizes, one
    // after another into the same kept image: what an earlier, larger part left is gone.
    const juce::Rectangle<int> parts[] { { 0, 0, 17, 9 }, { 3, 2, 8, 5 }, { 9, 0, 8, 9 }, { 0, 4, 5, 5 }, { 5, 3, 1, 1 }, { 4, 4, 30, 30 } };
    juce::Random random (23);
    DoubledImage doubled;
    for (const auto& used : parts)
    {
        SCOPED_TRACE (used.toString());
        const auto half = RendererStates::noiseImage (juce::Image::ARGB, 17, 9, random);
        const auto written = doubled.expand (half, used);
        const auto clipped = used.getIntersection (half.getBounds());
        EXPECT_EQ (written, (clipped * 2).expanded (1).getIntersection ({ 34, 18 }));
        EXPECT_EQ (largestChannelDifference (doubled.image(), expandedByHand (half, clipped)), 0);
    }
}

TEST (DoubledImage, NothingUsedLeavesItTransparentAndOnlyArgbImagesAreExpanded)
{
    juce::Random random (5);
    DoubledImage doubled;
    const auto half = RendererStates::noiseImage (juce::Image::ARGB, 6, 4, random);
    doubled.expand (half, half.getBounds());
    EXPECT_TRUE (doubled.expand (half, {}).isEmpty());
    EXPECT_EQ (largestChannelDifference (doubled.image(), juce::Image (juce::Image::ARGB, 12, 8, true)), 0);
    EXPECT_TRUE (doubled.expand (juce::Image (juce::Image::RGB, 6, 4, true), { 0, 0, 6, 4 }).isEmpty());
    EXPECT_TRUE (doubled.expand ({}, { 0, 0, 6, 4 }).isEmpty());
}

TEST (DoubledImage, BlendingOntoATargetIsTheRenderersDrawingOfTheExpansion)
{
    // Every context of the table with a target, a used part inside the half image and all of
    // it, and the expansion placed where the clips cut it.
    const juce::Rectangle<int> parts[] { { 3, 2, 9, 5 }, { 0, 0, 17, 9 } };
    const juce::Point<int> at (5, 7); // device pixels from the origin's
    juce::Random random (31);
    const auto half = RendererStates::noiseImage (juce::Image::ARGB, 17, 9, random);
    DoubledImage expanded, blended;
    for (const auto& c : RendererStates::kCases)
        for (const auto& used : parts)
        {
            if (! c.onWholePixels)
                continue;
            SCOPED_TRACE (juce::String (c.name) + ", used " + used.toString());
            const auto background = RendererStates::noiseImage (c.format, 64, 64, 9);
            expanded.expand (half, used);
            const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                g.setOpacity (1.0f);
                g.drawImageTransformed (expanded.image(), juce::AffineTransform::scale (1.0f / c.scale).translated (at.toFloat() / c.scale)); });
            const auto direct = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                       {
                const auto target = SoftwareTarget::of (g);
                ASSERT_TRUE (target.has_value());
                blended.blendOnto (*target, target->offset() + at, half, used); });
            EXPECT_EQ (largestChannelDifference (direct, byRenderer), 0);
            EXPECT_GT (largestChannelDifference (direct, background), 0);
        }
}
