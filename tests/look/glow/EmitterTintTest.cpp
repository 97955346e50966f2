#include "look/glow/EmitterTint.h"
#include "look/glow/Halo.h"

#include "../LookTestSupport.h"

#include <gtest/gtest.h>

using Bloom::EmitterTint;

namespace
{
const juce::Colour kTintRed (0xFFFF0000), kTintBlue (0xFF0000FF), kTintGreen (0xFF00FF00);
} // namespace

TEST (EmitterTint, OneColourIsNoTint)
{
    EmitterTint tint (20.0f);
    tint.addRect ({ 0, 0, 10, 10 }, kTintRed);
    tint.addRect ({ 20, 0, 10, 10 }, kTintRed.withAlpha (0.5f)); // alpha plays no part
    tint.addSegment ({ 0, 30 }, { 30, 30 }, kTintRed, kTintRed, 2.0f);
    EXPECT_TRUE (tint.hasColour);
    EXPECT_FALSE (tint.mixed);
    EXPECT_EQ (tint.firstColour, 0x00FF0000u);

    // A halo that had a tint loses it.
    Bloom::Halo halo (Bloom::Profile::Cell);
    EmitterTint mixedTint (20.0f);
    mixedTint.addRect ({ 0, 0, 10, 10 }, kTintRed);
    mixedTint.addRect ({ 20, 0, 10, 10 }, kTintBlue);
    mixedTint.applyTo (halo);
    EXPECT_TRUE (halo.hasTint());
    tint.applyTo (halo);
    EXPECT_FALSE (halo.hasTint());
}

TEST (EmitterTint, EitherEndOfASegmentCanMakeItMixed)
{
    EmitterTint tint (20.0f);
    tint.addSegment ({ 0, 0 }, { 10, 0 }, kTintRed, kTintBlue, 1.0f);
    EXPECT_TRUE (tint.mixed);
    EmitterTint empty (20.0f);
    EXPECT_FALSE (empty.hasColour);
}

TEST (EmitterTint, KeyFollowsColoursAndPlaces)
{
    auto keyOf = [] (juce::Rectangle<float> r, juce::Colour c)
    {
        EmitterTint t (10.0f);
        t.addRect ({ 0, 0, 5, 5 }, kTintGreen);
        t.addRect (r, c);
        return t.key;
    };
    const auto base = keyOf ({ 10, 0, 5, 5 }, kTintRed);
    EXPECT_EQ (base, keyOf ({ 10, 0, 5, 5 }, kTintRed));
    EXPECT_NE (base, keyOf ({ 10, 0, 5, 5 }, kTintBlue));
    EXPECT_NE (base, keyOf ({ 10.5f, 0, 5, 5 }, kTintRed));
    EXPECT_NE (base, keyOf ({ 10, 0, 5, 6 }, kTintRed));
}

TEST (EmitterTint, NearestEmitterWinsAndFarOnesFade)
{
    const float reach = 20.0f; // falloff length 3 px
    std::vector<EmitterTint::Emitter> list;
    EmitterTint tint (reach);
    tint.addRect ({ 0, 0, 10, 10 }, kTintRed);
    tint.addRect ({ 100, 0, 10, 10 }, kTintBlue);

    // Inside the red rectangle its distance is 0; blue is 90 px (30 falloffs) away.
    EXPECT_TRUE (LookTestSupport::near (EmitterTint::colourAt (tint.emitters, reach, { 5, 5 }), kTintRed, 0));
    // Midway both weigh the same.
    const auto mid = EmitterTint::colourAt (tint.emitters, reach, { 55, 5 });
    EXPECT_TRUE (LookTestSupport::near (mid, juce::Colour (128, 0, 128), 1)) << mid.toString();
    // One falloff nearer to red: red weighs e times blue.
    const auto lean = EmitterTint::colourAt (tint.emitters, reach, { 53.5f, 5 });
    const float e = std::exp (1.0f);
    EXPECT_NEAR (lean.getFloatRed(), e / (1.0f + e), 1.0f / 255.0f);
    EXPECT_EQ (lean.getAlpha(), 255);
}

TEST (EmitterTint, SegmentBlendsAlongItsLengthAndHasAThickness)
{
    EmitterTint tint (10.0f);
    tint.addSegment ({ 0, 0 }, { 100, 0 }, kTintRed, kTintBlue, 4.0f);
    tint.addRect ({ 50, 10, 1, 1 }, kTintGreen); // 10 px below the segment's middle

    // 3 px off the line lies within its half-thickness: distance 0 against the green's 7.
    const auto onQuarter = EmitterTint::colourAt (tint.emitters, 10.0f, { 25, 3 });
    EXPECT_NEAR (onQuarter.getFloatRed(), 0.75f, 0.02f);
    EXPECT_NEAR (onQuarter.getFloatBlue(), 0.25f, 0.02f);
    EXPECT_LT (onQuarter.getGreen(), 2);
    // Past the end the nearest point is the end itself.
    EXPECT_TRUE (LookTestSupport::near (EmitterTint::colourAt (tint.emitters, 10.0f, { 140, 0 }), kTintBlue, 1));
}

TEST (EmitterTint, OnlyTheFirst64EmittersCount)
{
    EmitterTint tint (10.0f);
    for (int i = 0; i < 64; ++i)
        tint.addRect ({ 1000.0f + (float) i, 1000.0f, 1, 1 }, kTintRed);
    tint.addRect ({ 0, 0, 10, 10 }, kTintBlue); // the 65th, right under the point
    EXPECT_TRUE (tint.mixed);
    EXPECT_TRUE (LookTestSupport::near (EmitterTint::colourAt (tint.emitters, 10.0f, { 5, 5 }), kTintRed, 0));

    Bloom::Halo halo (Bloom::Profile::Cell);
    tint.applyTo (halo);
    EXPECT_TRUE (halo.hasTint());
}

TEST (EmitterTint, ReachIsAtLeastOne)
{
    EXPECT_FLOAT_EQ (EmitterTint (0.2f).reach, 1.0f);
    EXPECT_FLOAT_EQ (EmitterTint (7.0f).reach, 7.0f);
}
