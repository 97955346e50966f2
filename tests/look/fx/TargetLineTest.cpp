#include "look/fx/TargetLine.h"

#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr int kWidth = 160, kHeight = 80; // logical
constexpr float kStroke = 1.5f;           // the scope's trace
const juce::Colour kBackground (0xff'16'18'20);
const juce::Colour kAccent (0xff'4f'c3'f7);

/** A trace as the scope lays it: two points a logical pixel, centred, 0.9 of half the height. */
std::vector<juce::Point<float>> traceOf (const std::function<float (int)>& sample)
{
    constexpr int count = 2 * kWidth + 1;
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < count; ++i)
        points.push_back ({ (float) i * kWidth / (float) (count - 1), kHeight / 2.0f - juce::jlimit (-1.0f, 1.0f, sample (i)) * 0.9f * kHeight / 2.0f });
    return points;
}

/** A signal, and how far its line may lie from JUCE's stroke: the mean channel step over the
    inked pixels and the share of them off by more than a quarter of full scale. Edges differ by
    a few steps; at a sharp joint JUCE's mitre reaches a few pixels past the round joint drawn
    here, which only noise shows. */
struct Signal
{
    const char* name;
    std::function<float (int)> sample;
    double mean, farShare;
};

/** White noise, -1 to 1, the same for every trace. */
float noise (int i)
{
    static const auto values = []
    {
        juce::Random random (42);
        std::vector<float> v (4 * kWidth);
        for (auto& x : v)
            x = random.nextFloat() * 2.0f - 1.0f;
        return v;
    }();
    return values[(size_t) i % values.size()];
}

float tone (int i) { return 0.7f * std::sin ((float) i * 0.05f); }
float someNoise (int i) { return 0.6f * noise (i); }
float clippingNoise (int i) { return 1.8f * noise (i); }
float silence (int) { return 0.0f; }
float steepSquare (int i) { return (i / 40) % 2 == 0 ? 0.8f : -0.8f; }

const Signal kSignals[] {
    { "tone", tone, 2.0, 0.0 },
    { "noise", someNoise, 7.0, 0.05 },
    { "clipping noise", clippingNoise, 6.0, 0.03 },
    { "silence", silence, 1.0, 0.0 },
    { "steep square", steepSquare, 7.0, 0.0 },
};

juce::Image canvas (float scale)
{
    juce::Image image (juce::Image::ARGB, (int) (kWidth * scale), (int) (kHeight * scale), true);
    image.clear (image.getBounds(), kBackground);
    return image;
}

/** The line drawn by JUCE's stroke (mitred joints, butt ends) and straight into the target. */
std::pair<juce::Image, juce::Image> bothOf (const std::vector<juce::Point<float>>& points, float scale, const juce::FillType& fill)
{
    auto stroked = canvas (scale), direct = canvas (scale);
    {
        juce::Graphics g (stroked);
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::Path path;
        path.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
        g.setFillType (fill);
        g.strokePath (path, juce::PathStrokeType (kStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    {
        juce::Graphics g (direct);
        g.addTransform (juce::AffineTransform::scale (scale));
        EXPECT_TRUE (TargetLine::draw (g, points, kStroke, fill));
    }
    return { stroked, direct };
}

/** Over the pixels either picture inks: the mean channel step, and the share of pixels a
    channel of which is off by more than a quarter of full scale. */
struct Steps
{
    double mean = 0.0;
    double farShare = 0.0;
};

Steps stepsBetween (const juce::Image& a, const juce::Image& b)
{
    Steps steps;
    double sum = 0.0;
    int inked = 0, far = 0;
    const auto background = kBackground.getPixelARGB().getNativeARGB();
    forEachPixelPair (a, b, [&] (int, int, const juce::PixelARGB& p, const juce::PixelARGB& q)
                      {
        if (p.getNativeARGB() == background && q.getNativeARGB() == background)
            return;
        ++inked;
        const int channels[] { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) };
        for (const auto c : channels)
            sum += c;
        far += *std::max_element (std::begin (channels), std::end (channels)) > 64 ? 1 : 0; });
    steps.mean = sum / (3.0 * std::max (1, inked));
    steps.farShare = (double) far / std::max (1, inked);
    return steps;
}

juce::FillType mapGradient()
{
    juce::ColourGradient gradient (juce::Colour (0xff'fc'fd'bf), kWidth / 2.0f, 0.0f, juce::Colour (0xff'fc'fd'bf), kWidth / 2.0f, kHeight, false);
    gradient.addColour (0.5, juce::Colour (0xff'3b'0f'70));
    return juce::FillType (gradient);
}
} // namespace

TEST (TargetLine, DrawsTheTraceAsJucesStrokeWithinAFewSteps)
{
    for (const auto& signal : kSignals)
        for (const auto scale : { 1.0f, 2.0f })
            for (const auto& fill : { juce::FillType (kAccent), mapGradient() })
            {
                SCOPED_TRACE (juce::String (signal.name) + " at scale " + juce::String (scale) + (fill.isGradient() ? ", gradient" : ", colour"));
                const auto [stroked, direct] = bothOf (traceOf (signal.sample), scale, fill);
                const auto steps = stepsBetween (stroked, direct);
                EXPECT_LE (steps.mean, signal.mean);
                EXPECT_LE (steps.farShare, signal.farShare);
            }
}

TEST (TargetLine, LeavesThePixelsOutsideTheClipAsTheyWere)
{
    const auto points = traceOf (someNoise);
    const juce::Rectangle<int> kept (37, 0, 50, kHeight - 11); // logical: edges inside the trace
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto whole = canvas (scale), clipped = canvas (scale);
        {
            juce::Graphics g (whole);
            g.addTransform (juce::AffineTransform::scale (scale));
            ASSERT_TRUE (TargetLine::draw (g, points, kStroke, juce::FillType (kAccent)));
        }
        {
            juce::Graphics g (clipped);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (kept);
            g.excludeClipRegion ({ 50, 20, 10, 10 });
            ASSERT_TRUE (TargetLine::draw (g, points, kStroke, juce::FillType (kAccent)));
        }
        auto shown = juce::RectangleList<int> (kept * scale);
        shown.subtract (juce::Rectangle<int> (50, 20, 10, 10) * scale);
        const auto background = canvas (scale);
        forEachPixelPair (clipped, whole, [&] (int x, int y, const juce::PixelARGB& p, const juce::PixelARGB& q)
                          {
            const auto expected = shown.containsPoint ({ x, y }) ? q : background.getPixelAt (x, y).getPixelARGB();
            ASSERT_EQ (p.getNativeARGB(), expected.getNativeARGB()) << x << ", " << y; });
    }
}

TEST (TargetLine, LeavesToTheCallerWhatItCannotDrawStraight)
{
    const auto points = traceOf (someNoise);
    auto image = canvas (1.0f);
    const auto untouched = image.createCopy();
    juce::Graphics g (image);
    {
        // A clip to a path is an edge table, not rectangles: no target.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path round;
        round.addEllipse (image.getBounds().toFloat());
        g.reduceClipRegion (round);
        EXPECT_FALSE (TargetLine::draw (g, points, kStroke, juce::FillType (kAccent)));
    }
    auto broken = points;
    broken[7].y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (TargetLine::draw (g, broken, kStroke, juce::FillType (kAccent)));
    auto backwards = points;
    std::swap (backwards[3], backwards[4]);
    EXPECT_FALSE (TargetLine::draw (g, backwards, kStroke, juce::FillType (kAccent)));
    juce::ColourGradient across (kAccent, 0.0f, 0.0f, kBackground, kWidth, 0.0f, false);
    EXPECT_FALSE (TargetLine::draw (g, points, kStroke, juce::FillType (across)));
    EXPECT_EQ (largestChannelDifference (image, untouched), 0);
}

TEST (TargetLine, DrawsALineOfFarOffPointsOnlyWhereItCrossesThePicture)
{
    // Points far beyond the picture (the rows and columns they reach have no int) draw the part
    // of the line that crosses it: here steep flanks, as JUCE strokes them.
    const std::vector<juce::Point<float>> points { { -1.0e30f, 40.0f }, { 40.0f, 40.0f }, { 40.5f, -1.0e30f }, { 80.0f, 1.0e30f }, { 1.0e30f, 1.0e30f } };
    auto image = canvas (2.0f);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    ASSERT_TRUE (TargetLine::draw (g, points, kStroke, juce::FillType (kAccent)));
    const auto accent = kAccent.getPixelARGB().getNativeARGB();
    EXPECT_EQ (image.getPixelAt (20, 80).getPixelARGB().getNativeARGB(), accent); // the flat start
    EXPECT_EQ (image.getPixelAt (80, 20).getPixelARGB().getNativeARGB(), accent); // the first flank
    EXPECT_EQ (image.getPixelAt (200, 140).getPixelARGB().getNativeARGB(), kBackground.getPixelARGB().getNativeARGB());
}
