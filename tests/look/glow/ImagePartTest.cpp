#include "look/glow/ImagePart.h"
#include "support/RendererStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
/** Noise with varying alpha, premultiplied: every pixel differs from its neighbours, so a
    pixel taken from the wrong place or resampled from a missing neighbour shows. */
juce::Image noise (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Random random (0x1A2B3C);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));
    return image;
}

int worstDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
        }
    return worst;
}
} // namespace

TEST (ImagePart, DrawsWhatDrawingTheWholeImageDrawsUnderTheClip)
{
    // A kept image at the device scale drawn back into a component whose origin sits `offset`
    // logical pixels into the target: at a whole-number scale on whole device pixels, at 1.5
    // between them (the drawing resamples there).
    struct Case
    {
        float scale;
        juce::Point<int> offset, origin;
        juce::Rectangle<int> clip; // in the component's logical pixels
    };
    const std::vector<Case> cases {
        { 1.0f, { 0, 0 }, { 0, 0 }, { 10, 0, 23, 40 } },
        { 1.0f, { 3, 2 }, { 5, 4 }, { 0, 0, 7, 7 } },     // at the image's top-left corner
        { 1.0f, { 0, 0 }, { 0, 0 }, { 50, 30, 40, 40 } }, // past its bottom-right
        { 2.0f, { 1, 1 }, { 0, 0 }, { 11, 5, 9, 17 } },
        { 2.0f, { 0, 0 }, { 6, 2 }, { 33, 0, 20, 40 } },
        { 3.0f, { 2, 0 }, { 0, 0 }, { 4, 4, 5, 6 } },
        { 1.5f, { 3, 1 }, { 0, 0 }, { 12, 7, 10, 13 } }, // the origin falls on half a device pixel
        { 1.5f, { 0, 0 }, { 1, 1 }, { 20, 10, 15, 9 } },
    };
    for (const auto& c : cases)
    {
        const auto image = noise (juce::roundToInt (64 * c.scale), juce::roundToInt (48 * c.scale));
        const auto size = juce::roundToInt (80 * c.scale);
        juce::Image whole (juce::Image::ARGB, size, size, true), part (juce::Image::ARGB, size, size, true);
        const auto paint = [&] (juce::Image& target, bool partly)
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.setOrigin (c.offset);
            g.reduceClipRegion (c.clip);
            if (partly)
                ImagePart::draw (g, image, c.origin, c.scale);
            else
                g.drawImageTransformed (image, juce::AffineTransform::translation ((float) c.origin.x, (float) c.origin.y).scaled (1.0f / c.scale));
        };
        paint (whole, false);
        paint (part, true);
        EXPECT_EQ (worstDifference (whole, part), 0) << "scale " << c.scale << ", clip " << c.clip.toString();

        // Something was drawn: the case tests a part, not two empty images.
        juce::Image clear (juce::Image::ARGB, size, size, true);
        EXPECT_GT (worstDifference (whole, clear), 0) << "scale " << c.scale << ", clip " << c.clip.toString();
    }
}

TEST (ImagePart, FindsTilesThatHoldAnyPixelAndOnlyThose)
{
    constexpr int t = ImagePart::kShownTile;
    struct Case
    {
        const char* what;
        std::vector<juce::Point<int>> pixels; // set, all else zero
        juce::Rectangle<int> area;
        int tilesShown; // whole tiles (of the area's grid) the parts cover
    };
    const Case cases[] {
        { "nothing set", {}, { 0, 0, 100, 70 }, 0 },
        { "one pixel", { { 40, 20 } }, { 0, 0, 100, 70 }, 1 },
        { "two pixels far apart", { { 1, 1 }, { 98, 68 } }, { 0, 0, 100, 70 }, 2 },
        { "a frame, its middle empty", { { 0, 0 }, { 3 * t, 0 }, { 0, 3 * t }, { 3 * t, 3 * t }, { t, 0 }, { 2 * t, 0 }, { 0, t }, { 0, 2 * t }, { 3 * t, t }, { 3 * t, 2 * t }, { t, 3 * t }, { 2 * t, 3 * t } }, { 0, 0, 4 * t, 4 * t }, 12 },
        { "the last ragged tile", { { 99, 69 } }, { 0, 0, 100, 70 }, 1 },
        { "a pixel outside the area", { { 5, 5 } }, { 20, 20, 60, 40 }, 0 },
        { "an area past the image", { { 95, 65 } }, { 50, 40, 200, 200 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 100, 70, true);
        for (const auto& p : c.pixels)
            image.setPixelAt (p.x, p.y, juce::Colour (0x01000001u)); // the faintest light still counts
        std::vector<juce::Rectangle<int>> parts;
        ImagePart::findShown (image, c.area, parts);

        const auto area = c.area.getIntersection (image.getBounds());
        int tiles = 0;
        for (const auto& part : parts)
        {
            EXPECT_TRUE (area.contains (part));
            tiles += ((part.getWidth() + t - 1) / t) * ((part.getHeight() + t - 1) / t);
            for (const auto& other : parts)
                EXPECT_TRUE (&other == &part || ! other.intersects (part));
        }
        EXPECT_EQ (tiles, c.tilesShown);
        for (const auto& p : c.pixels)
            if (area.contains (p))
                EXPECT_TRUE (std::any_of (parts.begin(), parts.end(), [p] (const auto& part)
                                          { return part.contains (p); }));
    }
}

TEST (ImagePart, ClearsThePixelsOfTheAreaAndNoOthers)
{
    const juce::Rectangle<int> areas[] { { 3, 4, 10, 6 }, { -5, 20, 12, 40 }, { 30, 0, 0, 9 }, { 0, 0, 40, 30 } };
    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString());
        const auto before = noise (40, 30);
        auto image = before.createCopy();
        ImagePart::clearPixels (image, area);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), area.contains (x, y) ? 0u : before.getPixelAt (x, y).getARGB()) << x << ", " << y;
    }
}

TEST (ImagePart, BlendingRowsItselfGivesTheRenderersBitsInEveryContextState)
{
    // Where the context lets it (its clip a list of rectangles, whole device pixels, full
    // opacity) the image's rows are blended directly; everywhere else, at half opacity too, the
    // renderer draws. Either way the bits are those of the renderer's drawing of the whole image.
    const auto image = RendererStates::noiseImage (juce::Image::ARGB, 70, 66, 11);
    for (const auto& c : RendererStates::kCases)
        for (const auto opacity : { 1.0f, 0.5f })
            for (const juce::Point<int> origin : { juce::Point<int> { 0, 0 }, juce::Point<int> { 5, -3 } })
            {
                SCOPED_TRACE (juce::String (c.name) + ", opacity " + juce::String (opacity) + ", origin " + origin.toString());
                const auto background = RendererStates::noiseImage (c.format, 80, 80, 12);
                const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                               {
                    g.setOpacity (opacity);
                    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) origin.x, (float) origin.y).scaled (1.0f / c.scale)); });
                const auto byPart = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                    g.setOpacity (opacity);
                    ImagePart::draw (g, image, origin, c.scale); });
                EXPECT_EQ (worstDifference (byPart, byRenderer), 0);
                EXPECT_GT (worstDifference (byRenderer, background), 0);
            }
}
