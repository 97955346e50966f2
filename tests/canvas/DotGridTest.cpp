/*
 * Checks that the picture DotGrid keeps looks like dots drawn directly, and that it is redrawn
 * just when needed. The first test renders one grid through the static drawDots and through paint
 * into two transparent images, then compares pixels inside the clip and looks for stray ones
 * outside it. The second reads the drawings() count after each paint to see whether the kept
 * picture was reused.
 */
#include "canvas/DotGrid.h"

#include <gtest/gtest.h>

namespace
{
const DotGrid::Look kLook { 20.0f, juce::Colour (0x73101820), juce::Colour (0x6BF0F0F0) };

// Cleared to full transparency, which anyPainted relies on to tell painted pixels from untouched
// ones.
juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** The largest difference of any channel between two pictures of one size, within `area`. */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const int difference : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                largest = juce::jmax (largest, std::abs (difference));
        }
    return largest;
}

bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}
} // namespace

// The kept picture shows what drawing the dots straight there shows, at the display's scale too,
// and within a clip it touches nothing outside it.
TEST (DotGrid, PaintsTheDotsWithinTheClipOnly)
{
    struct Case
    {
        const char* what;
        float scale;
        juce::Rectangle<int> clip; // in the grid's coordinates
    };
    const Case cases[] {
        { "whole, scale 1", 1.0f, { 0, 0, 200, 150 } },
        { "a small area, scale 1", 1.0f, { 35, 15, 30, 30 } },
        { "whole, scale 2", 2.0f, { 0, 0, 200, 150 } },
        { "a small area, scale 2", 2.0f, { 95, 55, 50, 40 } },
    };
    const juce::Rectangle<int> size (0, 0, 200, 150);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The scales are whole numbers, so image sizes and clips convert to pixels exactly.
        const int s = (int) c.scale;
        auto direct = blank (200 * s, 150 * s), kept = blank (200 * s, 150 * s);
        {
            // The inner block ends the Graphics before the image's pixels are read.
            juce::Graphics g (direct);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            DotGrid::drawDots (g, size, kLook);
        }
        DotGrid grid;
        {
            juce::Graphics g (kept);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            // Set after the transform, so the clip is in grid coordinates: 95, 55, 50, 40 at scale
            // 2 covers the pixels from 190, 110 with a size of 100 by 80.
            g.reduceClipRegion (c.clip);
            grid.paint (g, size, kLook);
        }

        const auto clip = c.clip * s;
        EXPECT_TRUE (anyPainted (kept, clip));
        // Up to 2 of 255 levels may differ, since going through an intermediate picture can round
        // blended colours differently.
        EXPECT_LE (largestDifference (direct, kept, clip), 2) << "a dot drawn elsewhere, or blurred";
        // Copying a juce::Image shares its pixels, so the clear below empties kept as well; the
        // two checks above have to come first.
        auto outside = kept;
        outside.clear (clip);
        EXPECT_FALSE (anyPainted (outside, outside.getBounds())) << "painted outside the clip";
    }
}

// The picture is drawn once and then only copied; a new step, colour, size or scale draws it
// again, and so does a release.
TEST (DotGrid, DrawsItsPictureAgainOnlyWhenWhatItShowsChanges)
{
    DotGrid grid;
    auto target = blank (400, 300);
    const auto paint = [&] (juce::Rectangle<int> size, const DotGrid::Look& look, float scale)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (10, 10, 40, 40);
        grid.paint (g, size, look);
    };
    const juce::Rectangle<int> size (0, 0, 200, 150);

    paint (size, kLook, 1.0f);
    // An assertion, because the later counts build on this first drawing.
    ASSERT_EQ (grid.drawings(), 1);
    paint (size, kLook, 1.0f);
    EXPECT_EQ (grid.drawings(), 1) << "the same grid drawn again";

    auto stepped = kLook;
    stepped.step = 24.0f;
    auto recoloured = kLook;
    recoloured.dot = juce::Colour (0x6B202020);
    auto haloed = kLook;
    haloed.halo = juce::Colour (0x73F0F0F0);
    struct Change
    {
        const char* what;
        juce::Rectangle<int> size;
        DotGrid::Look look;
        float scale;
    };
    // Each row is judged against the paint before it. The first three differ from it in the look;
    // the last two keep the haloed look, so that just the width (200 to 180) and then just the
    // scale changes.
    const Change changes[] {
        { "a new step", size, stepped, 1.0f },
        { "a new dot colour", size, recoloured, 1.0f },
        { "a new halo colour", size, haloed, 1.0f },
        { "a new size", { 0, 0, 180, 150 }, haloed, 1.0f },
        { "a new scale", { 0, 0, 180, 150 }, haloed, 2.0f },
    };
    int drawn = grid.drawings();
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        paint (c.size, c.look, c.scale);
        EXPECT_EQ (grid.drawings(), drawn + 1);
        drawn = grid.drawings();
    }

    // The arguments after this repeat the last row, so without the release the paint would reuse
    // the picture.
    grid.release();
    paint ({ 0, 0, 180, 150 }, haloed, 2.0f);
    EXPECT_EQ (grid.drawings(), drawn + 1) << "a released picture was not drawn again";
}
