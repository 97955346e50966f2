#include "look/glow/CurveGlow.h"

#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour kCurveColour (0xFF40C0FF);

/** The strokes drawn as paths used to draw them: widest first, each in the colour at its
    opacity, through straight pieces between the samples. */
juce::Image strokedPath (juce::Point<int> size, int x0, const std::vector<float>& heights, const std::vector<CurveGlow::Stroke>& strokes)
{
    juce::Path path;
    path.startNewSubPath ((float) x0, heights[0]);
    for (size_t k = 1; k < heights.size(); ++k)
        path.lineTo ((float) x0 + (float) k, heights[k]);
    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (image);
    for (const auto& s : strokes)
    {
        g.setColour (kCurveColour.withAlpha (s.opacity));
        g.strokePath (path, juce::PathStrokeType (s.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    return image;
}

/** The mean difference of the premultiplied channels, 0..255. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double total = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            total += std::abs (p.getAlpha() - q.getAlpha()) + std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return total / (4.0 * a.getWidth() * a.getHeight());
}

std::vector<float> sampled (int count, const std::function<float (float)>& height)
{
    std::vector<float> heights;
    for (int k = 0; k <= count; ++k)
        heights.push_back (height ((float) k));
    return heights;
}
} // namespace

TEST (CurveGlow, MatchesTheStrokedPathsThroughTheSameSamples)
{
    // The spectrum's five strokes, and two strong ones where a difference would show. The
    // strokes' rims are antialiased by distance, where a path's scan conversion samples its
    // coverage: some 8-bit steps on the rims and square ends, less than one on average.
    const std::vector<CurveGlow::Stroke> spectrum { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f } };
    const std::vector<CurveGlow::Stroke> strong { { 8.0f, 0.3f }, { 3.0f, 0.8f } };
    struct Case
    {
        const char* what;
        std::vector<float> heights;
        const std::vector<CurveGlow::Stroke>& strokes;
        int largest;
    };
    const Case cases[] {
        { "flat", sampled (80, [] (float)
                           { return 30.3f; }),
          spectrum,
          6 },
        { "sloped by a half", sampled (80, [] (float x)
                                       { return 10.0f + 0.5f * x; }),
          spectrum,
          12 },
        { "a sine", sampled (80, [] (float x)
                             { return 30.0f + 20.0f * std::sin (x * 0.15f); }),
          spectrum,
          12 },
        { "a sine, strong strokes", sampled (80, [] (float x)
                                             { return 30.0f + 20.0f * std::sin (x * 0.15f); }),
          strong,
          40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::Colour> colours (c.heights.size() - 1, kCurveColour);
        juce::Image worked (juce::Image::ARGB, 100, 64, true);
        CurveGlow glow;
        const auto area = glow.layInto (worked, 10, c.heights, c.strokes, colours);
        const auto stroked = strokedPath ({ 100, 64 }, 10, c.heights, c.strokes);
        EXPECT_FALSE (area.isEmpty());
        EXPECT_LE (largestChannelDifference (worked, stroked), c.largest);
        EXPECT_LT (meanDifference (worked, stroked), 1.0);
        EXPECT_GT (worked.getPixelAt (50, juce::roundToInt (c.heights[40])).getAlpha(), 0); // there is a glow to compare
    }
}

TEST (CurveGlow, EachColumnTakesItsOwnColour)
{
    const std::vector<float> heights (41, 20.0f);
    std::vector<juce::Colour> colours (40, juce::Colours::red);
    std::fill (colours.begin() + 20, colours.end(), juce::Colours::blue);
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    CurveGlow glow;
    glow.layInto (image, 5, heights, { { 4.0f, 1.0f } }, colours);
    EXPECT_EQ (image.getPixelAt (10, 20).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (10, 20).getBlue(), 0);
    EXPECT_EQ (image.getPixelAt (40, 20).getBlue(), 255);
    EXPECT_EQ (image.getPixelAt (40, 20).getRed(), 0);
}

TEST (CurveGlow, AFlatCurveLaysTheSameLightInEveryColumnBetweenItsEnds)
{
    // Only the square ends shape a flat curve's light: from one column in, every column is lit
    // alike, whether it lies where the ends' caps are worked out or beyond them.
    const std::vector<CurveGlow::Stroke> spectrum { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f } };
    const std::vector<CurveGlow::Stroke> strong { { 8.0f, 0.3f }, { 3.0f, 0.8f } };
    for (const auto height : { 20.0f, 20.3f, 20.5f })
        for (const auto* strokes : { &spectrum, &strong })
        {
            SCOPED_TRACE (height);
            const std::vector<float> heights (41, height);
            juce::Image image (juce::Image::ARGB, 60, 40, true);
            CurveGlow glow;
            glow.layInto (image, 5, heights, *strokes, { kCurveColour });
            const auto middle = 5 + 20;
            ASSERT_GT (image.getPixelAt (middle, 20).getAlpha(), 0);
            for (int x = 5 + 1; x < 5 + 39; ++x)
                for (int y = 0; y < image.getHeight(); ++y)
                    ASSERT_EQ (image.getPixelAt (x, y).getARGB(), image.getPixelAt (middle, y).getARGB()) << "column " << x << ", row " << y;
        }
}

TEST (CurveGlow, LaysNothingWithoutACurveOrAStrokeToShow)
{
    const auto nan = std::nanf ("");
    const std::vector<CurveGlow::Stroke> usual { { 6.0f, 0.3f } };
    struct Case
    {
        const char* what;
        int x0;
        std::vector<float> heights;
        std::vector<CurveGlow::Stroke> strokes;
    };
    const Case cases[] {
        { "no samples", 0, {}, usual },
        { "one sample", 0, { 10.0f }, usual },
        { "samples not numbers", 0, { nan, nan, nan }, usual },
        { "samples too far for an int", 0, { 3.0e9f, 3.0e9f }, usual },
        { "a curve beyond the image", 500, { 10.0f, 10.0f }, usual },
        { "a start too far for an int", std::numeric_limits<int>::min(), { 10.0f, 10.0f }, usual },
        { "no strokes", 0, { 10.0f, 10.0f }, {} },
        { "strokes without width, opacity or a number", 0, { 10.0f, 10.0f }, { { 0.0f, 0.5f }, { 4.0f, 0.0f }, { nan, 0.5f }, { 4.0f, nan } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        CurveGlow glow;
        EXPECT_TRUE (glow.layInto (image, c.x0, c.heights, c.strokes, { kCurveColour }).isEmpty());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
}
