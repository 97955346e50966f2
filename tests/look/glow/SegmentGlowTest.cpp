/*
 * Holds the glow that SegmentGlow works out directly from line segments against the one
 * DropShadowSet lays for the same strokes as a path. Both sides start from one description in
 * logical pixels: blurredGlow hands the scale on, while workedGlow multiplies segments and width
 * by it first, as SegmentGlow::layInto takes no scale. The rectangle layInto returns then serves
 * as the bound outside which the image must stay transparent. Further tests cover strokes that
 * meet, input that lays nothing, random segments, and the eight-at-once sum against the plain one.
 */
#include "look/glow/SegmentGlow.h"

#include "look/glow/Bloom.h"
#include "look/glow/DropShadowSet.h"
#include "support/Mutator.h"
#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour kStrokeGlowColour (0xFF40C0FF);
// Both sides read this list, so their layers stay comparable: layersOf passes the values on as
// they are, while blurredGlow turns each into an alpha with Bloom::opacityToAlpha.
const std::array<float, 3> kStrokeOpacities { 0.20f, 0.44f, 0.9f };

// The scale enters a layer only through its sigma. Index i pairs radius and opacity exactly as
// blurredGlow does, so a change of order has to be made in both.
std::array<SegmentGlow::Layer, 3> layersOf (const std::array<int, 3>& radii, float scale)
{
    std::array<SegmentGlow::Layer, 3> layers;
    for (size_t i = 0; i < 3; ++i)
        layers[i] = { Bloom::sigmaFor (radii[i], scale), kStrokeOpacities[i] };
    return layers;
}

/** The glow the blurred mask lays for the segments stroked `width` wide (logical pixels). */
juce::Image blurredGlow (const std::vector<juce::Line<float>>& segments, float width, const std::array<int, 3>& radii, float scale, juce::Point<int> size)
{
    DropShadowSet set;
    for (size_t i = 0; i < 3; ++i)
        set.layers[i] = { kStrokeGlowColour.withAlpha (Bloom::opacityToAlpha (kStrokeOpacities[i])), radii[i] };
    juce::Path path;
    for (const auto& s : segments)
    {
        // Without a new sub-path for each segment, lineTo would draw on from the end of the
        // previous one and add a stroke that workedGlow never gets.
        path.startNewSubPath (s.getStart());
        path.lineTo (s.getEnd());
    }
    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    const juce::PathStrokeType stroke (width);
    set.layInto (image, {}, scale, path, &stroke);
    return image;
}

// The caller owns `glow`, so it can set it up or reuse it; `area`, when given, receives the
// rectangle layInto returned.
juce::Image workedGlow (SegmentGlow& glow, const std::vector<juce::Line<float>>& segments, float width, const std::array<int, 3>& radii, float scale, juce::Point<int> size, juce::Rectangle<int>* area = nullptr)
{
    std::vector<juce::Line<float>> device;
    // At scale 2 the segment (10, 20)-(80, 70) becomes (20, 40)-(160, 140), and the width of 2 is
    // passed as 4 below.
    for (const auto& s : segments)
        device.emplace_back (s.getStart() * scale, s.getEnd() * scale);
    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    const auto laid = glow.layInto (image, device, width * scale, layersOf (radii, scale), kStrokeGlowColour);
    if (area != nullptr)
        *area = laid;
    return image;
}

// An empty area contains no pixel, so passing one demands that the whole image is transparent.
bool transparentOutside (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! area.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

TEST (SegmentGlow, MatchesTheBlurredMaskGlowOfTheSameStrokes)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Line<float>> segments; // logical pixels, apart from each other
        float width;
        std::array<int, 3> radii;
        float scale;
        juce::Point<int> size; // device pixels
    };
    const Case cases[] {
        { "one level stroke, tight layers", { { 20, 40, 90, 40 } }, 2.0f, { 6, 4, 2 }, 1.0f, { 120, 80 } },
        { "one upright stroke", { { 50, 10, 50, 70 } }, 2.0f, { 6, 4, 2 }, 1.0f, { 100, 80 } },
        { "a slanted stroke with fractional ends", { { 20.3f, 70.6f, 140.2f, 15.1f } }, 2.0f, { 18, 10, 4 }, 1.0f, { 170, 110 } },
        { "two strokes of a circle's chord size", { { 40, 60, 300, 200 }, { 60, 300, 330, 320 } }, 2.0f, { 18, 10, 4 }, 1.0f, { 380, 380 } },
        { "a wide stroke", { { 30, 30, 120, 90 } }, 9.0f, { 10, 6, 2 }, 1.0f, { 160, 130 } },
        { "the narrowest layers", { { 15, 25, 60, 35 } }, 2.0f, { 1, 1, 1 }, 1.0f, { 80, 60 } },
        { "a stroke cut by the image's edge", { { -30, 20, 70, 60 } }, 2.0f, { 10, 6, 2 }, 1.0f, { 100, 90 } },
        { "two strokes at pixel scale 2", { { 10, 20, 80, 70 }, { 20, 90, 90, 85 } }, 2.0f, { 10, 6, 2 }, 2.0f, { 220, 240 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SegmentGlow glow;
        juce::Rectangle<int> area;
        const auto worked = workedGlow (glow, c.segments, c.width, c.radii, c.scale, c.size, &area);
        const auto blurred = blurredGlow (c.segments, c.width, c.radii, c.scale, c.size);

        EXPECT_LE (largestChannelDifference (worked, blurred), SegmentGlow::kDropShadowTolerance);
        EXPECT_TRUE (transparentOutside (worked, area));
        // The glow is there at all: strongest on the stroke, fading beside it.
        const auto middle = (c.segments.front().getPointAlongLineProportionally (0.5f) * c.scale).toInt();
        const auto& first = c.segments.front();
        // The segment's direction (dx, dy) turned a quarter way round as (-dy, dx) and divided by
        // the length, giving a unit vector. The level stroke from (20, 40) to (90, 40) gives (0,
        // 70) / 70 = (0, 1).
        const auto normal = juce::Point<float> (first.getStartY() - first.getEndY(), first.getEndX() - first.getStartX()) / first.getLength();
        // Three device pixels past the stroke's edge. For that level stroke, width 2 at scale 1,
        // the middle is (55, 40) and this point is 1 + 3 lower, at (55, 44).
        const auto beside = (first.getPointAlongLineProportionally (0.5f) * c.scale + normal * (0.5f * c.width * c.scale + 3.0f)).toInt();
        EXPECT_GT (worked.getPixelAt (middle.x, middle.y).getAlpha(), worked.getPixelAt (beside.x, beside.y).getAlpha());
        EXPECT_GT (worked.getPixelAt (beside.x, beside.y).getAlpha(), 0);
    }
}

TEST (SegmentGlow, AddsTheLightOfStrokesThatMeet)
{
    // A closed polygon: its strokes overlap at the corners, where the worked-out glow adds their
    // light and the blurred mask joins them; the difference stays near the corners and small.
    const std::vector<juce::Line<float>> square { { 40, 40, 200, 60 }, { 200, 60, 190, 210 }, { 190, 210, 50, 190 }, { 50, 190, 40, 40 } };
    const std::array<int, 3> radii { 18, 10, 4 };
    SegmentGlow glow;
    const auto worked = workedGlow (glow, square, 2.0f, radii, 1.0f, { 260, 260 });
    const auto blurred = blurredGlow (square, 2.0f, radii, 1.0f, { 260, 260 });

    // Two separate maxima, so that the looser limit allowed at the corners can't hide an error
    // along the sides.
    int farWorst = 0, nearWorst = 0;
    forEachPixelPair (worked, blurred, [&] (int x, int y, const juce::PixelARGB& p, const juce::PixelARGB& q)
                      {
        const auto d = std::max ({ std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
        // Each side starts where the one before it ends, so the four start points are all the
        // corners. Distance is measured from the pixel's centre, hence the added 0.5.
        bool nearCorner = false;
        for (const auto& s : square)
            nearCorner = nearCorner || s.getStart().getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) < 8.0f;
        (nearCorner ? nearWorst : farWorst) = std::max (nearCorner ? nearWorst : farWorst, d); });
    EXPECT_LE (farWorst, SegmentGlow::kDropShadowTolerance);
    EXPECT_LE (nearWorst, 12);
}

TEST (SegmentGlow, LaysNothingWithoutAStrokeOrALayerToShow)
{
    const auto nan = std::nanf ("");
    struct Case
    {
        const char* what;
        std::vector<juce::Line<float>> segments;
        float width;
        std::array<SegmentGlow::Layer, 3> layers;
    };
    // Layers that do show, so that in the cases using them the segment or the width alone must be
    // why nothing is laid.
    const std::array<SegmentGlow::Layer, 3> usual { { { 4.0f, 0.22f }, { 2.0f, 0.42f }, { 1.0f, 0.8f } } };
    // Each case spoils one thing. 3.0e9 is finite but above the largest 32-bit int, about 2.1e9,
    // so it can't be converted to a pixel position; the last two cases keep a good segment and
    // spoil either the opacities or the sigmas.
    const Case cases[] {
        { "no segments", {}, 2.0f, usual },
        { "a segment without length", { { 20, 20, 20, 20 } }, 2.0f, usual },
        { "a segment beyond the image", { { 500, 500, 600, 520 } }, 2.0f, usual },
        { "a segment not a number", { { nan, 10, 30, 10 } }, 2.0f, usual },
        { "a segment too far for an int", { { 3.0e9f, 10, 30, 10 } }, 2.0f, usual },
        { "no width", { { 10, 10, 40, 30 } }, 0.0f, usual },
        { "a width not a number", { { 10, 10, 40, 30 } }, nan, usual },
        { "no opacity", { { 10, 10, 40, 30 } }, 2.0f, { { { 4.0f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 0.0f } } } },
        { "sigmas zero, not a number or too wide", { { 10, 10, 40, 30 } }, 2.0f, { { { 0.0f, 0.5f }, { nan, 0.5f }, { 1.0e9f, 0.5f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        SegmentGlow glow;
        EXPECT_TRUE (glow.layInto (image, c.segments, c.width, c.layers, kStrokeGlowColour).isEmpty());
        EXPECT_TRUE (transparentOutside (image, {}));
    }
}

TEST (SegmentGlow, WritesOnlyWithinWhatItReturnsWhateverTheSegments)
{
    // Segments from anywhere (huge, tiny, not numbers, off the image): no crash, and nothing
    // written beyond the returned area.
    const float values[] { 0.0f, 1.0f, -5.0f, 30.5f, 64.0f, 1.0e-4f, 1.0e6f, -1.0e9f, std::nanf (""), std::numeric_limits<float>::infinity() };
    // One instance serves all the rounds, so anything it carries over from one call to the next is
    // put to the test as well.
    SegmentGlow glow;
    fuzzRounds (200, [&] (juce::Random& random)
                {
        // About one pick in three is a special value; the others run from -15 to 75, past both
        // sides of the 64 by 48 image, so ordinary strokes get cut by its edges too.
        const auto pick = [&]
        { return random.nextInt (3) == 0 ? values[(size_t) random.nextInt ((int) std::size (values))] : random.nextFloat() * 90.0f - 15.0f; };
        std::vector<juce::Line<float>> segments;
        // Between none and four segments, so the empty list turns up here as well.
        for (int i = random.nextInt (5); i > 0; --i)
            segments.emplace_back (pick(), pick(), pick(), pick());
        juce::Image image (juce::Image::ARGB, 64, 48, true);
        const auto area = glow.layInto (image, segments, random.nextFloat() * 6.0f, { { { 6.0f, 0.2f }, { 3.0f, 0.44f }, { 1.0f, 0.9f } } }, kStrokeGlowColour);
        // An empty rectangle may have any position, so only one with a size has to lie inside the
        // image.
        EXPECT_TRUE (image.getBounds().contains (area) || area.isEmpty());
        EXPECT_TRUE (transparentOutside (image, area)); });
}

TEST (SegmentGlow, LightSummedEightPixelsAtOnceIsTheSameToTheBit)
{
    // Strokes of every slant, length and width, runs of any length (so rows end part-way through
    // eight pixels), tables of any reach, and strokes far past the image's edges.
    SegmentGlow eights, ones;
    // The only difference between the two instances; both get the same segments, width, layers and
    // colour in each round.
    ones.eightAtOnce = false;
    fuzzRounds (120, [&] (juce::Random& random)
                {
        // Reaches 30% of the range past either end: for 150 the values run from -45 to 195, for 90
        // from -27 to 117.
        const auto pick = [&] (float range)
        { return random.nextFloat() * range * 1.6f - 0.3f * range; };
        std::vector<juce::Line<float>> segments;
        for (int i = 1 + random.nextInt (5); i > 0; --i)
            segments.emplace_back (pick (150.0f), pick (90.0f), pick (150.0f), pick (90.0f));
        const std::array<SegmentGlow::Layer, 3> layers { { { 0.3f + random.nextFloat() * 12.0f, 0.2f }, { 0.3f + random.nextFloat() * 5.0f, 0.44f }, { 0.2f + random.nextFloat() * 2.0f, 0.9f } } };
        const float width = 0.5f + random.nextFloat() * 5.0f;
        juce::Image a (juce::Image::ARGB, 150, 90, true), b (juce::Image::ARGB, 150, 90, true);
        // Draws both images and compares the returned rectangles too. Each call writes to its own
        // image, so it doesn't matter which argument is evaluated first.
        EXPECT_EQ (eights.layInto (a, segments, width, layers, kStrokeGlowColour), ones.layInto (b, segments, width, layers, kStrokeGlowColour));
        const auto apart = channelDifference (a, b);
        EXPECT_EQ (apart.largest, 0) << "pixels apart " << apart.pixelsOverOneStep; });
}
