/*
 * Checks the strip's twelve cells, first through the plain arithmetic of layoutFor and then
 * through painted pixels. The fixture renders the strip inside a WidgetPaint::Scope that supplies
 * glow and accent, and finds its sample points by asking layoutFor again, so the pixel tests lean
 * on the layout test. The strip's halo keeps the glow between paints, and its scratchRenders count
 * tells a reused glow from a new one.
 */
#include "widgets/harmony/ChromaticStrip.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const AccentPaint kSolid { 0xFF22AAEE, {} };
const AccentPaint kGradient = AccentPaint::fromString ("0.0000:FFFF3030,1.0000:FF3050FF", {});

struct ChromaticStripPaint : ::testing::Test
{
    void SetUp() override
    {
        HarmoFonts::loadEmbeddedTypefaces();
        // (285 - 33) / 12 makes the cells exactly 21 px wide, so their edges fall on whole pixels.
        strip.setBounds (0, 0, 285, 100);
    }

    juce::Image paint (bool glowOn, const AccentPaint& accent)
    {
        // The scope must still be alive while the strip renders; it ends as the function returns.
        WidgetPaint::Scope scope (glowOn, 1.0f, accent);
        return LookTestSupport::render (strip);
    }

    // The middle of cell k for the layout in force.
    juce::Point<int> centreOf (int k, bool glowOn) const
    {
        // glowOn must match the value given to paint, or the point comes from a layout shifted by
        // the glow margin.
        const auto l = ChromaticStrip::layoutFor (strip.getWidth(), strip.getHeight(), glowOn);
        return { (int) (l.cellX (k) + l.cellWidth / 2), l.glowMargin + l.cellHeight / 2 };
    }

    // The glow just above cell k's top edge.
    juce::Colour above (const juce::Image& image, int k) const
    {
        const auto l = ChromaticStrip::layoutFor (strip.getWidth(), strip.getHeight(), true);
        // At 285 x 100 the glow margin is 14, so this reads row 12, outside the cell itself.
        return image.getPixelAt ((int) (l.cellX (k) + l.cellWidth / 2), l.glowMargin - 2);
    }

    ChromaticStrip strip;
};
} // namespace

TEST (ChromaticStrip, LayoutOfCellsNamesAndGlowMargin)
{
    struct Case
    {
        int width, height;
        bool glow;
        float cellWidth;
        int labelHeight, glowMargin, cellHeight;
    };
    // Names take 22% of the height, held between 12 and 40, the glow margin takes 14%, at most 24,
    // and the cells get the rest. For 153 x 40 with glow: names 12, margin 5.6 rounded to 6, cells
    // 40 - 12 - 6 = 22.
    const Case cases[] {
        { 285, 100, false, 21.0f, 22, 0, 78 },
        { 285, 100, true, 21.0f, 22, 14, 64 },
        { 153, 40, true, 10.0f, 12, 6, 22 },    // label 8.8 → 9, below 13 → 12
        { 153, 30, true, 10.0f, 12, 4, 14 },    // margin 4.2 → 4
        { 153, 36, true, 10.0f, 12, 5, 19 },    // margin 5.04 → 5 stays
        { 153, 56, true, 10.0f, 12, 8, 36 },    // label 12.3 → 12 → 12
        { 153, 59, true, 10.0f, 13, 8, 38 },    // label 12.98 → 13 stays
        { 399, 400, true, 30.5f, 40, 24, 336 }, // both capped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.glow ? " glow" : ""));
        const auto l = ChromaticStrip::layoutFor (c.width, c.height, c.glow);
        EXPECT_FLOAT_EQ (l.cellWidth, c.cellWidth);
        EXPECT_EQ (l.labelHeight, c.labelHeight);
        EXPECT_EQ (l.glowMargin, c.glowMargin);
        EXPECT_EQ (l.cellHeight, c.cellHeight);
    }
    // 11 × (21 + 3) = 264, and 264 + 21 ends exactly at the strip's right edge, 285.
    EXPECT_FLOAT_EQ (ChromaticStrip::layoutFor (285, 100, false).cellX (11), 264.0f);
}

TEST_F (ChromaticStripPaint, LitCellsTakeTheirTintAndTheRootLightsEvenAlone)
{
    // 2 is missing from pitchClasses, so cell 2 can be lit only through root.
    strip.root = 2;
    strip.pitchClasses = { 7, 4 };
    const auto image = paint (false, kGradient);
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        const bool lit = k == 2 || k == 4 || k == 7;
        const auto expected = lit ? juce::Colour (kGradient.at ((float) k / 11.0f)) : juce::Colour (LookContext::of (strip).theme().bgElevated);
        EXPECT_EQ (image.getPixelAt (centreOf (k, false).x, centreOf (k, false).y), expected);
    }
    // Glow off: cells start at the top edge.
    EXPECT_EQ (image.getPixelAt (centreOf (2, false).x, 0).getAlpha(), 255);
}

TEST_F (ChromaticStripPaint, NothingLitMeansNoGlow)
{
    const auto image = paint (true, kSolid);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (above (image, k).getAlpha(), 0);
    // The glow is not rendered at all, rather than rendered empty.
    EXPECT_EQ (strip.halo.scratchRenders(), 0);
}

TEST_F (ChromaticStripPaint, SolidAccentGlowsInThatColourAroundLitCellsOnly)
{
    strip.pitchClasses = { 0, 4, 7 };
    const auto image = paint (true, kSolid);
    EXPECT_FALSE (strip.halo.hasTint());
    const auto glow = above (image, 4);
    // A faint pixel holds too little colour precision to compare, so a minimum alpha comes first.
    // The next check then sets alpha to 255 to compare the colour alone.
    ASSERT_GT (glow.getAlpha(), 20);
    EXPECT_TRUE (LookTestSupport::near (glow.withAlpha ((juce::uint8) 255), juce::Colour (kSolid.colour), 6)) << glow.toString();
    // Far from any lit cell there is no glow; the cells themselves are not glowed over.
    EXPECT_EQ (above (image, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (centreOf (4, true).x, centreOf (4, true).y), juce::Colour (kSolid.colour));
}

TEST_F (ChromaticStripPaint, GradientGlowTakesTheColourOfTheNearestCells)
{
    // These cells take the two ends of the gradient, red FF3030 and blue 3050FF, and lie too far
    // apart to colour each other's glow.
    strip.pitchClasses = { 0, 11 };
    const auto image = paint (true, kGradient);
    EXPECT_TRUE (strip.halo.hasTint());
    const auto left = above (image, 0), right = above (image, 11);
    ASSERT_GT (left.getAlpha(), 20);
    EXPECT_GT (left.getRed(), 3 * left.getBlue()) << left.toString();
    EXPECT_GT (right.getBlue(), 2 * right.getRed()) << right.toString();
}

TEST_F (ChromaticStripPaint, ASteadyStripReusesItsGlow)
{
    for (const auto* accent : { &kSolid, &kGradient })
    {
        // A new strip for each accent starts without a kept glow, so the counts below begin at
        // zero.
        ChromaticStrip fresh;
        fresh.setBounds (0, 0, 285, 100);
        fresh.pitchClasses = { 1, 5, 8 };
        WidgetPaint::Scope scope (true, 1.0f, *accent);
        const auto first = LookTestSupport::render (fresh);
        const auto second = LookTestSupport::render (fresh);
        EXPECT_EQ (fresh.halo.scratchRenders(), 1);
        EXPECT_TRUE (LookTestSupport::sameImage (first, second));

        fresh.pitchClasses = { 1, 5, 9 };
        LookTestSupport::render (fresh);
        EXPECT_EQ (fresh.halo.scratchRenders(), 2);
        // The height stays and the cells widen to (300 - 33) / 12 = 22.25 px, so a glow kept for
        // 285 px would no longer line up with them.
        fresh.setSize (300, 100);
        LookTestSupport::render (fresh);
        EXPECT_EQ (fresh.halo.scratchRenders(), 3);
    }
}

TEST_F (ChromaticStripPaint, TinyOrEmptySizesPaintWithoutTrouble)
{
    strip.pitchClasses = { 0, 3, 6, 9 };
    strip.root = 11;
    // Widths of 1 and 20 px are less than the 33 px of gaps, so the share left for the cells is
    // negative; the last size goes far past the caps on names and margin.
    for (auto size : { juce::Point<int> (1, 1), juce::Point<int> (20, 10), juce::Point<int> (285, 20), juce::Point<int> (2000, 300) })
    {
        strip.setSize (size.x, size.y);
        const auto image = paint (true, kGradient);
        EXPECT_EQ (image.getWidth(), size.x);
    }
}
