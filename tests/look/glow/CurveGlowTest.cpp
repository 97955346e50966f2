#include "look/glow/CurveGlow.h"

#include "support/PixelDifference.h"
#include "support/TestPaths.h"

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

namespace
{
/** The filled curve as it used to be drawn: the strokes under the area as paths, the area as a
    path down to `bottom` in a one-row image of the columns' colours, tiled, then the strokes
    over it, all through straight pieces between the samples. */
juce::Image filledPath (juce::Point<int> size, int x0, const std::vector<float>& heights, const std::vector<CurveGlow::Stroke>& strokes, const CurveGlow::Area& area)
{
    juce::Path curve;
    curve.startNewSubPath ((float) x0, heights[0]);
    for (size_t k = 1; k < heights.size(); ++k)
        curve.lineTo ((float) x0 + (float) k, heights[k]);
    auto under = curve;
    under.lineTo ((float) x0 + (float) heights.size() - 1.0f, area.bottom);
    under.lineTo ((float) x0, area.bottom);
    under.closeSubPath();

    const auto& colours = *area.colours;
    juce::Image row (juce::Image::ARGB, (int) colours.size(), 1, true);
    for (int k = 0; k < row.getWidth(); ++k)
        row.setPixelAt (k, 0, colours[(size_t) k]);

    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (image);
    const auto stroke = [&] (const CurveGlow::Stroke& s)
    {
        g.setColour (kCurveColour.withAlpha (s.opacity));
        g.strokePath (curve, juce::PathStrokeType (s.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    for (size_t i = 0; i < area.strokesBelow; ++i)
        stroke (strokes[i]);
    g.setFillType (juce::FillType (row, juce::AffineTransform::translation ((float) x0, 0.0f)));
    g.fillPath (under);
    for (auto i = area.strokesBelow; i < strokes.size(); ++i)
        stroke (strokes[i]);
    return image;
}
} // namespace

TEST (CurveGlow, TheAreaMatchesThePathFilledBetweenTheStrokesThroughTheSameSamples)
{
    // The area alone, and over the spectrum's glow; the area in two colours of two opacities.
    // The worked-out share of each pixel under a piece and the path's scan conversion agree to
    // a few 8-bit steps along the edge, the blends to one step inside; the glow's rims differ
    // as above. (A steep curve's glow is left out: the paths' mitred joins throw spikes there.)
    const std::vector<CurveGlow::Stroke> spectrumGlow { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f } };
    const auto sine = [] (float x)
    { return 30.0f + 20.0f * std::sin (x * 0.15f); };
    const auto steep = [] (float x)
    { return 30.0f + 25.0f * std::sin (x * 0.7f); };
    struct Case
    {
        const char* what;
        std::vector<float> heights;
        std::vector<CurveGlow::Stroke> strokes;
        float bottom;
        int largest;
        double mean;
    };
    const Case cases[] {
        { "flat", sampled (80, [] (float)
                           { return 30.3f; }),
          {},
          52.5f,
          1,
          0.2 },
        { "a sine, to a bottom beyond the image", sampled (80, sine), {}, 70.0f, 3, 0.3 },
        { "steep", sampled (80, steep), {}, 60.0f, 4, 0.4 },
        { "a sine over its glow", sampled (80, sine), spectrumGlow, 52.5f, 12, 0.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::Colour> fill (c.heights.size() - 1, juce::Colour (0xFF8040C0).withAlpha (0.85f));
        std::fill (fill.begin() + (long) fill.size() / 2, fill.end(), juce::Colour (0xFF20A060).withAlpha (0.55f));
        const CurveGlow::Area area { .bottom = c.bottom, .strokesBelow = c.strokes.size(), .colours = &fill };

        juce::Image worked (juce::Image::ARGB, 100, 64, true);
        CurveGlow glow;
        EXPECT_FALSE (glow.layInto (worked, 10, c.heights, c.strokes, { kCurveColour }, &area).isEmpty());
        const auto filled = filledPath ({ 100, 64 }, 10, c.heights, c.strokes, area);
        EXPECT_LE (largestChannelDifference (worked, filled), c.largest);
        EXPECT_LT (meanDifference (worked, filled), c.mean);
        EXPECT_GT (worked.getPixelAt (30, juce::jmin (63, (int) c.bottom - 1)).getAlpha(), 100); // there is an area to compare
    }
}

TEST (CurveGlow, TheAreaCoversEachRowByItsShareUnderTheCurveAndLiesBetweenTheStrokes)
{
    // A flat curve at 20.3 over a bottom edge at 45.25: row 20 is 0.7 under it, row 45 a quarter
    // above the edge. A stroke 6 wide covers rows 18 to 22 whole: under the area they show the
    // area, over it the stroke.
    const std::vector<float> heights (41, 20.3f);
    const std::vector<juce::Colour> fill { juce::Colours::blue };
    const std::vector<CurveGlow::Stroke> wide { { 6.0f, 1.0f } };
    struct Case
    {
        const char* what;
        std::vector<CurveGlow::Stroke> strokes;
        size_t strokesBelow;
        int row;
        juce::uint32 argb;
    };
    const Case cases[] {
        { "above the curve", {}, 0, 19, 0x00000000 },
        { "the row the curve crosses", {}, 0, 20, 0xB30000B3 },
        { "under the curve", {}, 0, 30, 0xFF0000FF },
        { "the row the bottom edge cuts", {}, 0, 45, 0x40000040 },
        { "below the bottom edge", {}, 0, 46, 0x00000000 },
        { "a stroke under the area", wide, 1, 22, 0xFF0000FF },
        { "a stroke over the area", wide, 0, 22, 0xFFFF0000 },
        { "a stroke over the area, above the curve", wide, 0, 18, 0xFFFF0000 },
        { "a stroke under the area, above the curve", wide, 1, 18, 0xFFFF0000 },
    };
    const Case onTheBottom[] {
        { "a stroke over an area with no height", wide, 0, 45, 0xFFFF0000 },
        { "a stroke under an area with no height", wide, 1, 45, 0xFFFF0000 },
        { "an area with no height", {}, 0, 45, 0x00000000 },
    };
    const auto laidPixel = [&fill] (const std::vector<float>& curve, const Case& c)
    {
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        CurveGlow glow;
        const CurveGlow::Area area { .bottom = 45.25f, .strokesBelow = c.strokesBelow, .colours = &fill };
        glow.layInto (image, 5, curve, c.strokes, { juce::Colours::red }, &area);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return juce::String::toHexString ((int) reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (25, c.row))->getNativeARGB());
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (laidPixel (heights, c), juce::String::toHexString ((int) c.argb));
    }
    // A curve lying on the bottom edge, within the row the edge cuts, or under it: no area, the
    // strokes as ever.
    for (const auto height : { 45.25f, 46.0f })
        for (const auto& c : onTheBottom)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (height));
            EXPECT_EQ (laidPixel (std::vector<float> (41, height), c), juce::String::toHexString ((int) c.argb));
        }
}

TEST (CurveGlow, EachCurveLaysThePixelsItLaidBeforeAndTellsTheRowsItWrote)
{
    // Curves as a long transform draws them, one sample a column, over an opaque panel: to the
    // bit the pixels kept beside this test, laid while each area row's share was worked out on
    // its own, so a faster way lays the same pixels. The jagged curve has flat runs, a gap of
    // samples that are not numbers and ends beyond the image; the others lie flat, swing
    // steeply, rest on the area's bottom edge and run off the top of the image, where columns
    // hold the area with no row for the strokes.
    juce::Random random (7);
    std::vector<float> jagged;
    for (int k = 0; k < 150; ++k)
    {
        const auto jump = k % 23 < 4 ? 0.0f : (k % 7 == 0 ? 60.0f : 18.0f) * (random.nextFloat() - 0.5f);
        jagged.push_back (juce::jlimit (-6.0f, 126.0f, (jagged.empty() ? 60.0f : jagged.back()) + jump));
    }
    jagged[90] = jagged[91] = std::nanf ("");
    constexpr auto floor = 118.6f;
    struct Curve
    {
        const char* name;
        std::vector<float> heights;
    };
    const Curve curves[] {
        { "jagged", jagged },
        { "flat", sampled (149, [] (float)
                           { return 60.3f; }) },
        { "steep", sampled (149, [] (float x)
                            { return 60.0f + 55.0f * std::sin (x * 0.7f); }) },
        { "on-the-floor", sampled (149, [] (float x)
                                   { return x > 60.0f && x < 80.0f ? floor - 12.0f * std::sin ((x - 60.0f) * 0.157f) : floor + (x > 100.0f ? 0.0f : 0.4f); }) },
        { "at-the-top", sampled (149, [] (float x)
                                 { return 1.5f + 6.0f * std::sin (x * 0.2f); }) },
    };

    std::vector<juce::Colour> fill;
    for (int k = 0; k < 150; ++k)
        fill.push_back (juce::Colour (0xFF2080FF).withRotatedHue ((float) k / 300.0f).withAlpha (0.85f));
    const std::vector<CurveGlow::Stroke> glowAndLine { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f }, { 1.5f, 1.0f } };
    const std::vector<CurveGlow::Stroke> line { { 1.5f, 1.0f } };
    const CurveGlow::Area areaOverGlow { .bottom = floor, .strokesBelow = 5, .colours = &fill };
    const CurveGlow::Area areaUnderLine { .bottom = floor, .strokesBelow = 0, .colours = &fill };
    struct Case
    {
        const char* name;
        std::vector<CurveGlow::Stroke> strokes;
        const CurveGlow::Area* area;
    };
    const Case cases[] {
        { "area", glowAndLine, &areaOverGlow },
        { "area-line", line, &areaUnderLine },
        { "strokes", glowAndLine, nullptr },
        { "line", line, nullptr },
        { "ghost", { { 1.0f, 0.7f } }, nullptr },
        { "ghost-wide", { { 2.0f, 0.7f } }, nullptr },
    };
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/look/curve-glow");
    folder.createDirectory();
    for (const auto& curve : curves)
        for (const auto& c : cases)
        {
            const auto fixture = juce::String ("curve-") + curve.name + "-" + c.name + ".png";
            SCOPED_TRACE (fixture);
            juce::Image image (juce::Image::ARGB, 140, 130, true);
            image.clear (image.getBounds(), juce::Colour (0xFF101820));
            CurveGlow glow;
            glow.layInto (image, -6, curve.heights, c.strokes, { kCurveColour, juce::Colour (0xFFFFC040) }, c.area);
            const auto file = folder.getChildFile (fixture);
            file.deleteFile();
            if (juce::FileOutputStream stream (file); stream.openedOk())
                juce::PNGImageFormat().writeImageToStream (image, stream);

            const auto before = juce::ImageFileFormat::loadFrom (TestPaths::sourceFolder().getChildFile ("tests/look/glow/fixtures").getChildFile (fixture));
            ASSERT_TRUE (before.isValid());
            ASSERT_EQ (before.getBounds(), image.getBounds());
            EXPECT_EQ (largestChannelDifference (image, before), 0);

            // On a clear image the rows written in a column run from its first lit pixel to its last.
            juce::Image clear (juce::Image::ARGB, 140, 130, true);
            const auto bounds = glow.layInto (clear, -6, curve.heights, c.strokes, { kCurveColour, juce::Colour (0xFFFFC040) }, c.area);
            juce::Rectangle<int> lit;
            for (int x = 0; x < clear.getWidth(); ++x)
            {
                juce::Range<int> rows;
                for (int y = 0; y < clear.getHeight(); ++y)
                    if (clear.getPixelAt (x, y).getAlpha() != 0)
                        rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
                ASSERT_EQ (glow.rowsWritten (x), rows) << "column " << x;
                if (! rows.isEmpty())
                    lit = lit.getUnion ({ x, rows.getStart(), 1, rows.getLength() });
            }
            EXPECT_EQ (bounds, lit);
        }
}

TEST (CurveGlow, BlendsEachPixelOnceOverWhatTheImageHeldAsThePixelBlendDoes)
{
    // The column's pixels go over the image four rows at a time: each must come out as
    // PixelARGB::blend of the pixel laid on its own (into a transparent image, where the blend
    // is the pixel) over the background, which is translucent and different in every pixel,
    // with runs of every length down a column and the area's whole rows of one pixel.
    juce::Random random (3);
    std::vector<float> jagged;
    for (int k = 0; k < 70; ++k)
        jagged.push_back (juce::jlimit (-4.0f, 70.0f, (jagged.empty() ? 30.0f : jagged.back()) + 24.0f * (random.nextFloat() - 0.5f)));
    std::vector<juce::Colour> fill;
    for (int k = 0; k < 70; ++k)
        fill.push_back (juce::Colour (0xFF2080FF).withRotatedHue ((float) k / 140.0f).withAlpha (k % 9 == 0 ? 1.0f : 0.55f));
    const std::vector<CurveGlow::Stroke> glowAndLine { { 9.0f, 0.04f }, { 6.9f, 0.06f }, { 5.1f, 0.085f }, { 3.6f, 0.115f }, { 2.55f, 0.15f }, { 1.5f, 1.0f } };
    const CurveGlow::Area area { .bottom = 61.4f, .strokesBelow = 5, .colours = &fill };
    const CurveGlow::Area lowArea { .bottom = 200.0f, .strokesBelow = 0, .colours = &fill };
    struct Case
    {
        const char* what;
        int width, height, x0;
        std::vector<float> heights;
        std::vector<CurveGlow::Stroke> strokes;
        const CurveGlow::Area* area;
    };
    const Case cases[] {
        { "jagged, glow and line", 64, 67, -3, jagged, glowAndLine, nullptr },
        { "jagged over an area", 64, 67, -3, jagged, glowAndLine, &area },
        { "steep over an area past the bottom", 75, 61, 2, sampled (69, [] (float x)
                                                                    { return 30.0f + 28.0f * std::sin (x * 0.6f); }),
          glowAndLine,
          &lowArea },
        { "flat ghost", 50, 33, 0, sampled (69, [] (float)
                                            { return 16.4f; }),
          { { 1.0f, 0.7f } },
          nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image background (juce::Image::ARGB, c.width, c.height, false), alone (juce::Image::ARGB, c.width, c.height, true);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                background.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 9), (juce::uint8) (y * 4), (juce::uint8) (x * y), (juce::uint8) ((x * 5 + y * 3) % 256)));
        auto over = background.createCopy();
        const std::vector<juce::Colour> colours { kCurveColour, juce::Colour (0xFFFFC040) };
        CurveGlow().layInto (over, c.x0, c.heights, c.strokes, colours, c.area);
        CurveGlow().layInto (alone, c.x0, c.heights, c.strokes, colours, c.area);
        int differing = 0, laid = 0;
        const juce::Image::BitmapData from (alone, juce::Image::BitmapData::readOnly), under (background, juce::Image::BitmapData::readOnly), result (over, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                auto expected = *reinterpret_cast<const juce::PixelARGB*> (under.getPixelPointer (x, y));
                const auto pixel = *reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y));
                if (pixel.getAlpha() != 0)
                {
                    expected.blend (pixel);
                    ++laid;
                }
                differing += reinterpret_cast<const juce::PixelARGB*> (result.getPixelPointer (x, y))->getNativeARGB() != expected.getNativeARGB() ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (laid, c.width);
    }
}
