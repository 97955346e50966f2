/*
 * Tests a glow made from one-pixel-wide columns, each with a top, a bottom and a share of
 * coverage, against two independent references. The first is RectangleGlow fed the same shapes,
 * allowed to differ by one 8-bit step. The second is plainColumnGlow, a slow scalar version
 * written out below, which must match bit for bit. In both comparisons the returned area has to
 * agree as well as the pixels. Other tests cover partial shares and input that must leave the
 * image untouched.
 */
#include "look/glow/ColumnGlow.h"

#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The layer entries are sigma in pixels, then opacity: the widest blur is the faintest.
const juce::Colour kColumnColour (0xFF40C0FF);
const std::array<RectangleGlow::Layer, 3> kColumnLayers { { { 3.96f, 0.22f }, { 2.2f, 0.42f }, { 1.32f, 0.8f } } };
} // namespace

TEST (ColumnGlow, IsTheWorkedOutGlowOfTheColumnsAsRectangles)
{
    // Both are exact: the columns' blur read from a table against the rectangles' from the
    // error function, within a step of 8 bits.
    struct Case
    {
        const char* what;
        std::vector<ColumnGlow::Column> columns;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    std::vector<ColumnGlow::Column> trace;
    // The columns run to x = 119 in an image 100 wide, so the last twenty lie past its right edge
    // and only their blur can reach in.
    for (int x = 0; x < 120; ++x)
    {
        const auto y = 40.0f + 25.0f * std::sin ((float) x * 0.11f);
        const auto next = 40.0f + 25.0f * std::sin ((float) (x + 1) * 0.11f);
        // A column spans the curve between two neighbouring samples plus 0.75 on either side, so
        // it is at least 1.5 tall. At x = 0 the samples are 40 and 42.74, giving 39.25 to 43.49.
        trace.push_back ({ x, juce::jmin (y, next) - 0.75f, juce::jmax (y, next) + 0.75f, 1.0f });
    }
    const Case cases[] {
        { "one column, whole pixels", { { 20, 10.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "one column, fractional ends", { { 20, 10.3f, 11.9f, 1.0f } }, kColumnLayers },
        { "a trace cut by the image's edges", trace, kColumnLayers },
        { "wide layers at pixel scale 2", trace, { { { 7.48f, 0.22f }, { 3.96f, 0.42f }, { 2.2f, 0.8f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::Rectangle<float>> rects;
        // A column at x covers the pixel from x to x + 1, hence the width of 1. Ends 10.3 and 11.9
        // become a rectangle at y = 10.3 with height 1.6.
        for (const auto& column : c.columns)
            rects.push_back ({ (float) column.x, column.top, 1.0f, column.bottom - column.top });
        juce::Image fromRects (juce::Image::ARGB, 100, 80, true), fromColumns (juce::Image::ARGB, 100, 80, true);
        RectangleGlow rectangles;
        ColumnGlow columns;
        const auto rectArea = rectangles.layInto (fromRects, rects, c.layers, kColumnColour);
        const auto columnArea = columns.layInto (fromColumns, c.columns, c.layers, kColumnColour);
        EXPECT_EQ (columnArea, rectArea);
        EXPECT_LE (largestChannelDifference (fromColumns, fromRects), 1);
        const auto& first = c.columns.front();
        EXPECT_GT (fromColumns.getPixelAt (first.x, (int) first.bottom + 2).getAlpha(), 0); // there is a glow to compare
    }
}

TEST (ColumnGlow, AColumnCoveredInPartGivesThatShareOfItsLight)
{
    // One faint layer, so the light stays below full: a column at half share lights every pixel
    // half as much (within the rounding to 8 bits).
    const std::array<RectangleGlow::Layer, 3> faint { { { 3.0f, 0.5f }, {}, {} } };
    juce::Image whole (juce::Image::ARGB, 60, 60, true), half (juce::Image::ARGB, 60, 60, true);
    ColumnGlow glow;
    std::vector<ColumnGlow::Column> band, halfBand;
    for (int x = 28; x < 33; ++x)
    {
        band.push_back ({ x, 20.0f, 40.0f, 1.0f });
        halfBand.push_back ({ x, 20.0f, 40.0f, 0.5f });
    }
    glow.layInto (whole, band, faint, juce::Colours::white);
    glow.layInto (half, halfBand, faint, juce::Colours::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NEAR (half.getPixelAt (x, y).getAlpha(), whole.getPixelAt (x, y).getAlpha() / 2.0, 1.0) << x << ", " << y;
    // Guards against comparing two blank images. Five columns reach 2.5 px either side of this
    // pixel's centre, which at sigma 3 gathers about 0.595 of the light, so alpha is near 0.595 ×
    // 127.5 = 76.
    EXPECT_GT (whole.getPixelAt (30, 30).getAlpha(), 50);
}

TEST (ColumnGlow, LaysNothingWithoutAColumnOrALayerToShow)
{
    const auto nan = std::nanf ("");
    struct Case
    {
        const char* what;
        std::vector<ColumnGlow::Column> columns;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    // Each row spoils one thing and leaves the rest usable, so a failure names the check that let
    // it through. The limits matter because 3.0e9 does not fit an int, and the largest int
    // overflows once a reach is added to it.
    const Case cases[] {
        { "no columns", {}, kColumnLayers },
        { "an empty column", { { 10, 20.0f, 20.0f, 1.0f } }, kColumnLayers },
        { "a column upside down", { { 10, 30.0f, 20.0f, 1.0f } }, kColumnLayers },
        { "no share", { { 10, 20.0f, 30.0f, 0.0f } }, kColumnLayers },
        { "a share not a number", { { 10, 20.0f, 30.0f, nan } }, kColumnLayers },
        { "a column beyond the image", { { 500, 20.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "an end not a number", { { 10, nan, 30.0f, 1.0f } }, kColumnLayers },
        { "ends too far for an int", { { 10, -3.0e9f, 3.0e9f, 1.0f } }, kColumnLayers },
        { "a column too far for an int", { { std::numeric_limits<int>::max(), 20.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "no opacity", { { 10, 20.0f, 30.0f, 1.0f } }, { { { 4.0f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 0.0f } } } },
        { "sigmas zero, not a number or too wide", { { 10, 20.0f, 30.0f, 1.0f } }, { { { 0.0f, 0.5f }, { nan, 0.5f }, { 1.0e9f, 0.5f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        ColumnGlow glow;
        // The empty area tells the caller nothing was laid; the pixel loop then confirms that the
        // image agrees.
        EXPECT_TRUE (glow.layInto (image, c.columns, c.layers, kColumnColour).isEmpty());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
}

namespace
{
/** The column glow laid one float at a time, as it was before its rows went in groups: each
    column's light row by row from the table of the normal distribution, spread across one row
    at a time, composed row by row, written over the rows any layer reaches. Only pixels those
    rows hold are written, so a test's background shows where it wrote. */
juce::Rectangle<int> plainColumnGlow (juce::Image& target, const std::vector<ColumnGlow::Column>& columns, const std::array<RectangleGlow::Layer, 3>& layers, juce::Colour colour)
{
    constexpr int kPhases = 16;
    // The normal distribution's cumulative share up to t standard deviations, by way of erfc;
    // 0.70710678 is 1 / √2. It runs from 0 far below through 0.5 at t = 0 to 1 far above.
    const auto shareBelow = [] (float t)
    { return 0.5f * std::erfc (-t * 0.70710678f); };
    // The comparisons are written so that a NaN makes them false and rejects the column. The 1.0e8
    // bounds keep the later casts to int in range.
    const auto usable = [] (const ColumnGlow::Column& c)
    { return c.share > 0.0f && c.bottom > c.top && std::abs (c.top) < 1.0e8f && std::abs (c.bottom) < 1.0e8f && std::abs ((float) c.x) < 1.0e8f; };
    std::vector<const RectangleGlow::Layer*> shown;
    int widest = 0;
    // A layer without opacity, with a sigma that is not positive or is NaN, or with too wide a
    // blur is dropped here. The list holds pointers into the caller's array, which outlives this
    // call.
    for (const auto& l : layers)
        if (l.opacity > 0.0f && l.sigma > 0.0f && 3.0f * l.sigma < (float) RectangleGlow::kMaxReach)
        {
            shown.push_back (&l);
            widest = juce::jmax (widest, RectangleGlow::reach (l.sigma));
        }
    // Rows are a half-open range, rounded outwards before the reach is added. A column from 10.3
    // to 11.9 with a reach of 12 gives -2 to 24.
    const auto rowsOf = [] (const ColumnGlow::Column& c, int reach)
    { return juce::Range<int> ((int) std::floor (c.top) - reach, (int) std::ceil (c.bottom) + reach); };
    juce::Rectangle<int> region;
    for (const auto& c : columns)
        if (usable (c))
        {
            const auto r = rowsOf (c, widest);
            const juce::Rectangle<int> grown (c.x - widest, r.getStart(), 2 * widest + 1, r.getLength());
            region = region.isEmpty() ? grown : region.getUnion (grown);
        }
    // Clipping comes after the union, so columns outside the image still contribute if their glow
    // reaches in. An empty result ends the work before a buffer is sized from it.
    region = region.getIntersection (target.getBounds());
    if (shown.empty() || region.isEmpty())
        return {};

    const int w = region.getWidth(), h = region.getHeight();
    const juce::Range<int> regionRows (region.getY(), region.getBottom());
    // One buffer per layer, because layers are clamped and composed separately. Pixels are stored
    // column by column, at x * h + y, relative to the region's corner.
    std::vector<std::vector<float>> sums (shown.size(), std::vector<float> ((size_t) (w * h), 0.0f));
    std::vector<juce::Range<int>> reached ((size_t) w);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto sigma = shown[i]->sigma, inverse = 1.0f / sigma;
        const auto reach = RectangleGlow::reach (sigma);
        // The table is sampled at sixteenths of a pixel, from reach + 2 px before an edge to past
        // reach + 2 px after it. An entry is addressed by whole pixels m and a phase within the
        // pixel.
        const auto origin = -(float) (reach + 2);
        const auto pixels = 2 * (reach + 2) + 2;
        const auto table = [&] (int phase, juce::int64 m)
        { return shareBelow ((origin + (float) m + (float) phase / (float) kPhases) * inverse); };
        for (const auto& c : columns)
        {
            if (! usable (c))
                continue;
            // This layer's own reach limits the rows it lights, though the rows written at the end
            // follow the widest layer.
            const auto r = rowsOf (c, reach).getIntersectionWith (regionRows);
            for (int y = r.getStart(); y < r.getEnd(); ++y)
            {
                // What lies below the top less what lies below the bottom, from the row the
                // column starts at, where the table's phase is found.
                auto light = 0.0f;
                for (const auto& [edge, sign] : { std::pair { c.top, 1.0f }, std::pair { c.bottom, -1.0f } })
                {
                    // The first row's centre measured from the edge, in sixteenths from the
                    // table's origin. With row 0, edge 10.3 and reach 12 it is (0.5 - 10.3 + 14) ×
                    // 16 = 67.2: step 67, fraction 0.2, so phase 3 and m = 4.
                    const auto base = ((float) r.getStart() + 0.5f - edge - origin) * (float) kPhases;
                    const auto whole = std::floor (base);
                    const auto f = base - whole;
                    const auto step = (juce::int64) whole;
                    // Adding kPhases before the second remainder keeps the phase from 0 to 15 when
                    // step is negative: -5 gives phase 11 and m = -1. Later rows keep the phase
                    // and fraction and add one to m each.
                    const auto phase = (int) (((step % kPhases) + kPhases) % kPhases);
                    const auto m = (step - phase) / kPhases + (y - r.getStart());
                    // Past the table's end the share counts as 1, before its start as 0. Inside a
                    // column longer than the table the top therefore gives 1 and the bottom
                    // nothing, which is full light. A phase + 1 of 16 is computed directly as the
                    // next pixel's phase 0.
                    if (m >= pixels)
                        light += sign;
                    else if (m >= 0)
                        light += sign * (table (phase, m) + (table (phase + 1, m) - table (phase, m)) * f);
                }
                // A share above 1 counts as 1. Light under 1.0e-5 is cut to exactly zero, and this
                // must match layInto, since the comparison allows no difference.
                const auto v = juce::jmin (c.share, 1.0f) * light;
                light = v < 1.0e-5f ? 0.0f : v;
                for (int k = -reach; k <= reach; ++k)
                    if (const auto x = c.x + k - region.getX(); x >= 0 && x < w)
                    {
                        // The share of a one-pixel-wide column's light that lands k pixels away,
                        // taken between the pixel's two sides. At sigma 2.2 the column's own pixel
                        // keeps about 0.18.
                        const auto weight = shareBelow (((float) k + 0.5f) * inverse) - shareBelow (((float) k - 0.5f) * inverse);
                        sums[i][(size_t) (x * h + y - region.getY())] += light * weight;
                    }
            }
            const auto rows = rowsOf (c, widest).getIntersectionWith (regionRows) - region.getY();
            // The first range is stored as it is because a default range is 0 to 0, and a union
            // with it would stretch the rows up to the region's top.
            for (int x = juce::jmax (0, c.x - widest - region.getX()); ! rows.isEmpty() && x < juce::jmin (w, c.x + widest + 1 - region.getX()); ++x)
                reached[(size_t) x] = reached[(size_t) x].isEmpty() ? rows : reached[(size_t) x].getUnionWith (rows);
        }
    }
    const auto byte = [] (float v)
    { return (juce::uint32) (int) (v + 0.5f); };
    for (int x = 0; x < w; ++x)
        for (auto y = reached[(size_t) x].getStart(); y < reached[(size_t) x].getEnd(); ++y)
        {
            auto clear = 1.0f;
            for (size_t i = 0; i < shown.size(); ++i)
            {
                // Opacity is first rounded to 8 bits: 0.22 × 255 = 56.1 becomes 56 / 255 = 0.2196.
                // Leaving this out would shift some pixels by a step.
                const auto opacity = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, shown[i]->opacity) * 255.0f) / 255.0f;
                // Multiplies what each layer lets through, with its light capped at 1. Full light
                // in kColumnLayers leaves 0.7804 × 0.5804 × 0.2 = 0.0906, so alpha is 0.909 × 255,
                // or 232.
                clear *= 1.0f - opacity * juce::jmin (sums[i][(size_t) (x * h + y)], 1.0f);
            }
            const auto a = 1.0f - clear;
            // Packs a premultiplied ARGB pixel. It is copied over the target rather than blended,
            // so the background is replaced even where the light is zero.
            const auto word = (byte (a * 255.0f) << 24) | (byte (a * (float) colour.getRed()) << 16) | (byte (a * (float) colour.getGreen()) << 8) | byte (a * (float) colour.getBlue());
            const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
            std::memcpy (out.getPixelPointer (region.getX() + x, region.getY() + y), &word, sizeof (word));
        }
    return region;
}
} // namespace

TEST (ColumnGlow, LaysTheSamePixelsAsTheGlowLaidOneFloatAtATime)
{
    // Rows go through in groups of eight, lengths of every remainder among them, with table ends
    // inside a group, columns longer than the table, cut by each side of the image, and the
    // shares and layers the scope and the tests lay. The background shows any pixel written
    // outside the rows the glow reaches.
    std::vector<ColumnGlow::Column> trace, steep, lengths;
    for (int x = -6; x < 130; ++x)
    {
        const auto y = 40.0f + 25.0f * std::sin ((float) x * 0.11f), next = 40.0f + 25.0f * std::sin ((float) (x + 1) * 0.11f);
        trace.push_back ({ x, juce::jmin (y, next) - 0.75f, juce::jmax (y, next) + 0.75f, 1.0f });
        const auto rise = std::abs (next - y) * 7.0f;
        // The steeper the column, the smaller its share: at x = 0 the rise is 19.2, so the column
        // runs from 25.5 to 64.8 with a share of 1.5 / 20.7 = 0.07.
        steep.push_back ({ x, 45.0f - rise - 0.3f, 45.0f + rise + 0.6f, 1.5f / (rise + 1.5f) });
    }
    for (int k = 0; k < 24; ++k) // spans of every length 0.25 .. 6 px, each at another fraction
        lengths.push_back ({ 5 + 3 * k, 30.0f + (float) k * 0.37f, 30.0f + (float) k * 0.37f + 0.25f * (float) (k + 1), 1.0f });
    const std::array<RectangleGlow::Layer, 3> scale2 { { { 7.48f, 0.22f }, { 3.96f, 0.42f }, { 2.2f, 0.8f } } };
    // Only the middle entry is filled, so the layers around it have to be skipped without
    // disturbing its place.
    const std::array<RectangleGlow::Layer, 3> oneLayer { { {}, { 1.1f, 0.9f }, {} } };
    struct Case
    {
        const char* what;
        int width, height;
        std::vector<ColumnGlow::Column> columns;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    const Case cases[] {
        { "a trace cut by the image's edges", 100, 80, trace, kColumnLayers },
        { "a trace in a wide image", 200, 90, trace, kColumnLayers },
        { "wide layers at pixel scale 2", 100, 80, trace, scale2 },
        { "steep columns covered in part", 120, 90, steep, kColumnLayers },
        { "steep columns past the top and bottom", 120, 40, steep, scale2 },
        { "every length and fraction", 90, 60, lengths, kColumnLayers },
        { "every length, one narrow layer", 90, 60, lengths, oneLayer },
        { "a column taller than the image", 30, 50, { { 12, -80.0f, 140.0f, 1.0f } }, kColumnLayers },
        { "a column longer than the table", 30, 300, { { 12, 20.3f, 260.7f, 0.6f } }, kColumnLayers },
        { "one row, one column", 1, 1, { { 0, 0.2f, 0.9f, 1.0f } }, kColumnLayers },
        { "a column left of the image", 40, 40, { { -5, 10.0f, 20.0f, 1.0f } }, scale2 },
        { "columns out of order", 60, 60, { { 30, 10.0f, 20.0f, 1.0f }, { 25, 15.5f, 40.0f, 0.5f }, { 31, 22.0f, 23.0f, 1.0f } }, kColumnLayers },
    };
    const auto background = [] (int w, int h)
    {
        // The image is created uncleared, which is fine because the loops set all its pixels.
        // Alpha varies from 40 to 239, and the colours change from pixel to pixel.
        juce::Image image (juce::Image::ARGB, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x + y), (juce::uint8) (40 + (x * 3 + y) % 200)));
        return image;
    };
    ColumnGlow glow; // one for all, as a widget keeps it, so its buffers hold what the last case left
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto laid = background (c.width, c.height), plain = background (c.width, c.height);
        const auto laidArea = glow.layInto (laid, c.columns, c.layers, kColumnColour);
        // Both versions start from identical backgrounds, so a pixel that one writes and the other
        // leaves alone shows up in the count below.
        EXPECT_EQ (laidArea, plainColumnGlow (plain, c.columns, c.layers, kColumnColour));
        int differing = 0, lit = 0;
        forEachPixelPair (laid, plain, [&] (int, int, juce::PixelARGB p, juce::PixelARGB q)
                          {
                              // Whole native pixels are compared, so a difference of one step in
                              // one channel counts. Summing first gives one figure per case
                              // instead of a failure for each pixel.
                              differing += p.getNativeARGB() != q.getNativeARGB() ? 1 : 0;
                              lit += q.getAlpha() > 0 ? 1 : 0; });
        EXPECT_EQ (differing, 0);
        EXPECT_GT (lit, 0);
    }
}
