/*
 * Holds RollGlow's picture against a slow reference that fills every glow layer as its own path,
 * then checks what an instance keeps from one paint to the next. Both renderings go through
 * paintAt, which gives them equal, clear images and the same transform, so
 * largestChannelDifference can compare them pixel by pixel. The comparison with the reference
 * allows a tolerance, since the two draw by different means. The tests of kept state compare
 * RollGlow with a fresh instance of itself and demand a difference of zero.
 */
#include "widgets/timeline/RollGlow.h"
#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using Drawn = PianoRollWidget::Drawn;

// Size in unscaled units, as render receives it. paintAt multiplies it, so at scale 2 the image is
// 320 × 240 pixels.
constexpr int kW = 160, kH = 120;

/** The glow as the roll draws it by definition: per colour group, the layers as rounded
    rectangles grown by i × R / n, one path per layer, long bars' insides clipped away. */
void layeredGlow (juce::Graphics& g, const std::vector<Drawn>& drawn, float radius)
{
    const auto [layers, perLayer] = PianoRollWidget::glowLayers (radius);
    // The map's order is the paint order. The glow level takes the alpha byte's place in the key,
    // so 0x80FF2060 at level 8 becomes 0x08FF2060 and is laid before 0xFFFF2060 at level 15, which
    // becomes 0x0FFF2060. Bars that differ only in alpha share a group.
    std::map<juce::uint32, std::vector<const Drawn*>> groups;
    for (const auto& d : drawn)
        if ((float) juce::Colour (d.colour).getAlpha() / 255.0f > RollGlow::kMinAlpha)
            groups[(d.colour & 0x00FFFFFFu) | ((juce::uint32) d.glowLevel << 24)].push_back (&d);
    for (const auto& [key, group] : groups)
    {
        // The exclusions below last for one group: without the restore, a long bar of one colour
        // would also cut holes into the glow of the groups laid after it.
        juce::Graphics::ScopedSaveState saved (g);
        int excluded = 0;
        for (const auto* d : group)
        {
            // Of the cases below only the long bar passes the height test, with 90 against 4 × 5;
            // the next tallest is 20 high against a limit of 24.
            if (excluded >= RollGlow::kMaxExclusions || d->h < 4.0f * radius)
                continue;
            // Rounded inwards, so the hole stays at least one unit inside the bar's edge and clear
            // of its corners. The long bar at (50, 10), 20 × 90 with corner radius 3, gives x 51
            // to 69 and y 14 to 96.
            const int x0 = (int) std::ceil (d->x + 1.0f), x1 = (int) std::floor (d->x + d->w - 1.0f);
            const int y0 = (int) std::ceil (d->y + 1.0f + d->radius), y1 = (int) std::floor (d->y + d->h - 1.0f - d->radius);
            if (x1 - x0 >= 1 && y1 - y0 >= 1)
            {
                g.excludeClipRegion ({ x0, y0, x1 - x0, y1 - y0 });
                ++excluded;
            }
        }
        const auto first = juce::Colour (group.front()->colour);
        // The group's first bar sets the strength for all of them.
        g.setColour (first.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) first.getAlpha() * perLayer))));
        for (int i = layers; i >= 1; --i)
        {
            // From the widest layer inwards: a radius of 3.5 in three layers grows the bars by
            // 3.5, 2.33 and 1.17. A point close to a bar lies under all the layers and one at the
            // rim under a single one, which makes the ramp.
            const float e = (float) i * radius / (float) layers;
            // One path for the whole group, so that bars overlapping within it fill as a union and
            // don't add up their alpha.
            juce::Path path;
            for (const auto* d : group)
                path.addRoundedRectangle (d->x - e, d->y - e, d->w + 2.0f * e, d->h + 2.0f * e, d->radius + e);
            g.fillPath (path);
        }
    }
}

juce::Image paintAt (float scale, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (kW * scale), juce::roundToInt (kH * scale), true);
    juce::Graphics g (image);
    // Lets the callbacks draw in unscaled coordinates at either scale.
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

// The default level puts bars of one colour into the same group unless a case asks for another
// level.
Drawn bar (float x, float y, float w, float h, float radius, juce::uint32 colour, int glowLevel = 15)
{
    Drawn d;
    d.x = x, d.y = y, d.w = w, d.h = h, d.radius = radius, d.colour = colour, d.glowLevel = glowLevel;
    return d;
}
} // namespace

// Within this of the stacked path fills (4 % of full scale): each filled layer rounds its blend
// down and bends its corners as curves, so they end a few steps fainter than the per-pixel ramp.
constexpr int kTolerance = 10;

TEST (RollGlow, MatchesTheStackedLayersOfEachColourGroup)
{
    struct Case
    {
        const char* what;
        std::vector<Drawn> drawn;
        float radius;
    };
    const Case cases[] {
        { "one short bar, three layers", { bar (40.3f, 50.0f, 10.0f, 6.0f, 1.75f, 0xFF3FB5FF) }, 3.5f },
        { "ten layers", { bar (60.0f, 40.0f, 24.0f, 3.0f, 1.5f, 0xFFFF6020) }, 15.0f },
        { "same colour overlapping: one union", { bar (40.0f, 40.0f, 12.0f, 4.0f, 2.0f, 0xFF20FF60), bar (50.0f, 44.0f, 12.0f, 4.0f, 2.0f, 0xFF20FF60) }, 8.0f },
        { "two colours laid in key order", { bar (40.0f, 40.0f, 12.0f, 10.0f, 2.0f, 0xFF2060FF), bar (48.0f, 44.0f, 12.0f, 10.0f, 2.0f, 0xFFFF2060) }, 8.0f },
        { "faded group beside a full one", { bar (30.0f, 30.0f, 10.0f, 10.0f, 2.0f, 0x80FF2060, 8), bar (60.0f, 30.0f, 10.0f, 10.0f, 2.0f, 0xFFFF2060) }, 6.0f },
        { "long bar keeps its inside unglowed", { bar (50.0f, 10.0f, 20.0f, 90.0f, 3.0f, 0x60FFFFFF) }, 5.0f },
        { "square corners and sub-pixel bars", { bar (20.0f, 20.0f, 0.4f, 0.3f, 0.0f, 0xFFFFFF00), bar (90.5f, 70.25f, 7.0f, 0.3f, 0.15f, 0xFFFFFF00) }, 10.0f },
        { "faded to 8 % casts none", { bar (50.0f, 50.0f, 10.0f, 10.0f, 2.0f, 0x14FF0000, 1) }, 6.0f },
        { "bars beyond the edges", { bar (-8.0f, -4.0f, 14.0f, 20.0f, 2.0f, 0xFF80FF80), bar (150.0f, 110.0f, 20.0f, 20.0f, 2.0f, 0xFF80FF80) }, 6.0f },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at scale " << scale);
            // A new instance for each case, so no picture kept from the case before can take part.
            RollGlow glow;
            const auto fast = paintAt (scale, [&] (juce::Graphics& g)
                                       { glow.render (g, c.drawn, c.radius, { kW, kH }); });
            const auto layered = paintAt (scale, [&] (juce::Graphics& g)
                                          { layeredGlow (g, c.drawn, c.radius); });
            EXPECT_LE (largestChannelDifference (fast, layered), kTolerance);
        }
}

TEST (RollGlow, KeptImageHoldsNothingOfTheLastPaint)
{
    // The second paint's bars span the first one's place, which must come out clear.
    RollGlow glow;
    const std::vector<Drawn> first { bar (40.0f, 40.0f, 10.0f, 10.0f, 2.0f, 0xFF3FB5FF) };
    const std::vector<Drawn> second { bar (10.0f, 10.0f, 10.0f, 10.0f, 2.0f, 0xFF3FB5FF), bar (100.0f, 80.0f, 10.0f, 10.0f, 2.0f, 0xFF3FB5FF) };
    paintAt (1.0f, [&] (juce::Graphics& g)
             { glow.render (g, first, 6.0f, { kW, kH }); });
    const auto again = paintAt (1.0f, [&] (juce::Graphics& g)
                                { glow.render (g, second, 6.0f, { kW, kH }); });
    RollGlow fresh;
    const auto alone = paintAt (1.0f, [&] (juce::Graphics& g)
                                { fresh.render (g, second, 6.0f, { kW, kH }); });
    // Zero, not kTolerance: the same renderer made both pictures, so any difference is a remnant
    // of the first paint.
    EXPECT_EQ (largestChannelDifference (again, alone), 0);
    // Four units above the second bar's top edge at 80, within the radius of 6 but outside the bar
    // itself. Two empty pictures would pass the comparison above.
    EXPECT_GT (again.getPixelAt (105, 76).getAlpha(), 0); // the new glow is there
}

TEST (RollGlow, AKeptGlowLaysAnewOnlyTheRowsThatCameInAndThoseOfBarsThatChanged)
{
    // Over a kept picture, bars moved down by the rows the clock moved: only those rows come in;
    // a bar that grew lays its own rows, no others. Each picture is the one a whole lay gives.
    juce::Image under (juce::Image::ARGB, kW, kH, true);
    under.clear (under.getBounds(), juce::Colour (0x59202830));
    const auto colour = 0xFF3FB5FFu, other = 0xFFFF8040u;
    // Fractional tops are kept on purpose by moving whole rows: 30.25 becomes 33.25, so each bar
    // covers its pixels just as before.
    const std::vector<Drawn> first { bar (20.0f, 30.25f, 10.0f, 6.0f, 2.0f, colour), bar (60.0f, 50.5f, 10.0f, 20.0f, 2.0f, other), bar (100.0f, 0.0f, 10.0f, 12.0f, 2.0f, colour) };
    auto moved = first;
    for (auto& d : moved)
        d.y += 3.0f;
    auto grown = moved;
    grown[2] = bar (100.0f, 0.0f, 10.0f, 16.0f, 2.0f, colour); // held at the edge, it grew

    RollGlow glow;
    const auto paint = [&] (RollGlow& with, const std::vector<Drawn>& drawn, juce::int64 row)
    {
        return paintAt (1.0f, [&] (juce::Graphics& g)
                        { with.render (g, drawn, 6.0f, { kW, kH }, &under, RollGlow::Scroll { row, 60.0, true, 1 }); });
    };
    // Nothing is kept yet, so the first paint has to lay all 120 rows.
    paint (glow, first, 100);
    EXPECT_EQ (glow.rowsLaid(), kH);

    struct Step
    {
        const char* what;
        const std::vector<Drawn>& drawn;
        juce::int64 row;
        int mostRows;
    };
    // The steps build on each other through the one kept glow, so their order matters. Row 103 is
    // three past the first paint's 100, matching the bars' move by 3. The second step stays on
    // that row, so only the grown bar counts: its 16 rows and 8 more on either side, 32 in all.
    const Step steps[] { { "moved three rows", moved, 103, 3 }, { "one bar grew", grown, 103, 16 + 2 * 8 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto kept = paint (glow, step.drawn, step.row);
        EXPECT_GT (glow.rowsLaid(), 0);
        EXPECT_LE (glow.rowsLaid(), step.mostRows);
        RollGlow whole;
        EXPECT_EQ (largestChannelDifference (kept, paint (whole, step.drawn, step.row)), 0);
    }
}
