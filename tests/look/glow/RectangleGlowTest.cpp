/*
 * Checks RectangleGlow, which lays a glow straight from a list of rectangles, against slower ways
 * of reaching the same picture. The first test builds one scene twice, as a path for DropShadowSet
 * and as device rectangles for RectangleGlow, and compares the returned areas and the pixels. The
 * second feeds input that leaves nothing to lay and expects an empty area and an untouched image.
 * The last lays one glow with a colour per row and one in white, tints the white one by hand and
 * expects identical pixels.
 */
#include "look/glow/RectangleGlow.h"

#include "look/glow/Bloom.h"
#include "look/glow/DropShadowSet.h"
#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct GlowCase
{
    const char* what;
    std::vector<juce::Rectangle<float>> rects; // logical pixels
    // Indexed together with kOpacities: the widest radius comes first and gets the faintest
    // opacity.
    std::array<int, 3> radii;
    float scale;
    juce::Point<int> size; // device pixels
};

const juce::Colour kGlowColour (0xFF40C0FF);
const std::array<float, 3> kOpacities { 0.22f, 0.42f, 0.8f };
} // namespace

TEST (RectangleGlow, MatchesTheBlurredMaskGlowOfTheSameRectangles)
{
    const GlowCase cases[] {
        { "one small bar, tight layers", { { 30, 20, 12, 40 } }, { 8, 4, 2 }, 1.0f, { 100, 90 } },
        { "fractional edges", { { 30.25f, 20.5f, 11.4f, 37.75f } }, { 8, 4, 2 }, 1.0f, { 100, 90 } },
        { "two wide bars, reach past the image", { { 8, 40, 286, 250 }, { 306, 120, 286, 170 } }, { 86, 52, 22 }, 1.0f, { 600, 300 } },
        { "a bar cut by the image's edge", { { -10, 60, 40, 100 } }, { 12, 6, 2 }, 1.0f, { 120, 200 } },
        { "two bars at pixel scale 2", { { 10, 30, 30, 60 }, { 45, 50, 30, 40 } }, { 10, 6, 2 }, 2.0f, { 180, 220 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DropShadowSet set;
        std::array<RectangleGlow::Layer, 3> layers;
        juce::Path path;
        std::vector<juce::Rectangle<float>> device;
        for (const auto& r : c.rects)
        {
            path.addRectangle (r);
            // The path stays in logical pixels because DropShadowSet is given the scale, while
            // RectangleGlow gets no scale and needs device pixels: at scale 2 the bar { 10, 30,
            // 30, 60 } becomes { 20, 60, 60, 120 }.
            device.push_back (r * c.scale);
        }
        for (size_t i = 0; i < 3; ++i)
        {
            // Both sides must describe the same layer: here an alpha in the colour and an unscaled
            // radius, below the plain opacity and a sigma that already includes the scale.
            set.layers[i] = { kGlowColour.withAlpha (Bloom::opacityToAlpha (kOpacities[i])), c.radii[i] };
            layers[i] = { Bloom::sigmaFor (c.radii[i], c.scale), kOpacities[i] };
        }

        juce::Image blurred (juce::Image::ARGB, c.size.x, c.size.y, true), worked (juce::Image::ARGB, c.size.x, c.size.y, true);
        const auto blurredArea = set.layInto (blurred, {}, c.scale, path);
        RectangleGlow glow;
        const auto workedArea = glow.layInto (worked, device, layers, kGlowColour);

        EXPECT_EQ (workedArea, blurredArea);
        EXPECT_LE (largestChannelDifference (worked, blurred), RectangleGlow::kDropShadowTolerance);
        // The glow is there at all: strongest on the bar, fading beyond it.
        const auto centre = (c.rects.front().getCentre() * c.scale).toInt();
        // Three device pixels left of the first bar, at its middle height: 30 - 3 = 27 in the
        // first case. For the bar starting at -10 this gives -13, outside the image, so the check
        // below is skipped.
        const auto beside = centre.withX ((int) (c.rects.front().getX() * c.scale) - 3);
        if (worked.getBounds().contains (beside))
        {
            EXPECT_GT (worked.getPixelAt (centre.x, centre.y).getAlpha(), worked.getPixelAt (beside.x, beside.y).getAlpha());
            EXPECT_GT (worked.getPixelAt (beside.x, beside.y).getAlpha(), 0);
        }
    }
}

TEST (RectangleGlow, LaysNothingWithoutARectangleOrALayerToShow)
{
    const auto nan = std::nanf ("");
    struct Case
    {
        const char* what;
        std::vector<juce::Rectangle<float>> rects;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    // Layers that do show, so that in the cases using them only the rectangles can be the reason
    // for an empty result.
    const std::array<RectangleGlow::Layer, 3> usual { { { 4.0f, 0.22f }, { 2.0f, 0.42f }, { 1.0f, 0.8f } } };
    const Case cases[] {
        { "no rectangles", {}, usual },
        { "an empty rectangle", { { 10, 10, 0, 20 } }, usual },
        { "a rectangle beyond the image", { { 500, 500, 10, 10 } }, usual },
        { "a rectangle not a number", { { nan, 10, 10, 10 } }, usual },
        { "a rectangle too far for an int", { { 3.0e9f, 10, 10, 10 } }, usual },
        { "no opacity", { { 10, 10, 10, 10 } }, { { { 4.0f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 0.0f } } } },
        { "sigmas zero, not a number or too wide", { { 10, 10, 10, 10 } }, { { { 0.0f, 0.5f }, { nan, 0.5f }, { 1.0e9f, 0.5f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        RectangleGlow glow;
        EXPECT_TRUE (glow.layInto (image, c.rects, c.layers, kGlowColour).isEmpty());
        // An empty area alone would not prove that no pixel was written.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
}

TEST (RectangleGlow, RowColoursLayWhatAWhiteGlowTintedRowByRowShows)
{
    // Each row in its own colour, neighbours far apart: a colour taken from the wrong row shows.
    constexpr int kW = 90, kH = 70;
    std::vector<std::array<juce::uint32, 2>> rows (kH);
    for (int y = 0; y < kH; ++y)
    {
        const auto c = juce::Colour::fromHSV ((float) (y % 7) / 7.0f, 1.0f, 1.0f, 1.0f);
        // Red and blue share one word, 16 bits apart, and green has its own, so each channel has
        // room above it when multiplied by an alpha. Row 0 is pure red: 0x00FF0000 and 0.
        rows[(size_t) y] = { ((juce::uint32) c.getRed() << 16) | c.getBlue(), c.getGreen() };
    }
    const std::vector<juce::Rectangle<float>> rects { { 20.0f, 14.0f, 12.0f, 40.5f }, { 50.3f, 30.0f, 14.0f, 25.0f } };
    const std::array<RectangleGlow::Layer, 3> layers { { { 6.0f, 0.3f }, { 3.0f, 0.4f }, { 1.5f, 0.5f } } };

    juce::Image tinted (juce::Image::ARGB, kW, kH, true), white (juce::Image::ARGB, kW, kH, true);
    RectangleGlow glow;
    const auto region = glow.layInto (tinted, rects, layers, juce::Colours::white, rows.data());
    // The row colours must not change which area is covered, and the same glow object has to work
    // for a second call without them.
    EXPECT_EQ (glow.layInto (white, rects, layers, juce::Colours::white), region);
    {
        const juce::Image::BitmapData data (white, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                auto& pixel = *reinterpret_cast<juce::uint32*> (data.getPixelPointer (x, y));
                const auto alpha = pixel >> 24;
                // In a white premultiplied pixel the alpha says everything, so the colour is
                // rebuilt from it. The first word already has red and blue in place; green is
                // scaled in the low byte, then moved up by 8 bits.
                pixel = (alpha << 24) | RectangleGlow::alphaScaled (rows[(size_t) y][0], alpha) | (RectangleGlow::alphaScaled (rows[(size_t) y][1], alpha) << 8);
            }
    }
    EXPECT_EQ (largestChannelDifference (tinted, white), 0);
    // This point lies inside the first rectangle; two empty images would also pass the comparison
    // above.
    EXPECT_GT (tinted.getPixelAt (26, 34).getAlpha(), 0); // the glow was laid
}
