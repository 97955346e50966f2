/*
 * Feeds a HighlightMap hand-made curves of levels in dB and checks the state each update leaves
 * behind: the reference, the baselines, and the values from 0 to 1 that the factor is computed
 * from. Four of the six tests start from primedMap, whose single update adopts the curve as it
 * stands. Later updates carry a clock kept by the test, because the falling reference and the
 * adapting baselines both depend on the milliseconds elapsed. The last test recomputes every bin
 * with a scalar rule and demands exact equality.
 */
#include "widgets/analysis/HighlightMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** A map in a mode, primed by one update of the curve at `startMs`. */
HighlightMap primedMap (int mode, const std::vector<float>& curve, juce::uint32 startMs = 1000)
{
    // The mode is set before the update, since a mode change afterwards would make the next update
    // restart.
    HighlightMap map;
    map.setMode (mode);
    map.update (curve, startMs);
    return map;
}
} // namespace

TEST (HighlightMap, LevelIsOneAtTheReferenceAndZeroFortyFiveDbUnderIt)
{
    // Bin 0 (DC) is loudest but never sets the reference.
    const std::vector<float> curve { 0.0f, -10.0f, -55.0f, -32.5f, -100.0f };
    // The range is 45 dB, so −32.5 dB lies 22.5 under the reference and gives 1 − 22.5 / 45 = 0.5.
    // Bin 0 above the reference and bin 4 beyond the range are clamped to 1 and 0.
    const auto map = primedMap (HighlightMap::level, curve);
    EXPECT_FLOAT_EQ (map.referenceDb, -10.0f);
    const float expected[] { 1.0f, 1.0f, 0.0f, 0.5f, 0.0f };
    ASSERT_EQ (map.values.size(), curve.size());
    for (size_t i = 0; i < curve.size(); ++i)
        EXPECT_FLOAT_EQ (map.values[i], expected[i]) << i;
}

TEST (HighlightMap, TheReferenceFallsAtMostTwentyDbASecondAndNeverUnderTheLoudestBin)
{
    auto map = primedMap (HighlightMap::level, { -100.0f, 0.0f, -90.0f });
    // Matches primedMap's default start, so the first step is 20 ms as well: 20 dB/s × 0.02 s is a
    // fall of 0.4 dB.
    juce::uint32 now = 1000;
    for (int update = 1; update <= 50; ++update)
    {
        now += 20;
        map.update ({ -100.0f, -60.0f, -90.0f }, now);
        EXPECT_NEAR (map.referenceDb, -0.4f * (float) update, 1.0e-3f) << update;
    }
    // The reference is at −20 dB here and needs 100 more updates to reach −60; the other 100 show
    // that it stops there.
    for (int update = 0; update < 200; ++update)
        map.update ({ -100.0f, -60.0f, -90.0f }, now += 20);
    EXPECT_FLOAT_EQ (map.referenceDb, -60.0f);

    map.update ({ -100.0f, -5.0f, -90.0f }, now += 20); // a louder bin lifts it at once
    EXPECT_FLOAT_EQ (map.referenceDb, -5.0f);
}

TEST (HighlightMap, ContrastIsTenDbEitherSideOfABaselineThatAdaptsWithATimeConstantOfAboutFiveAndAHalfSeconds)
{
    auto map = primedMap (HighlightMap::contrast, { -100.0f, -40.0f, -40.0f });
    EXPECT_FLOAT_EQ (map.values[1], 0.5f);

    juce::uint32 now = 1000;
    // The baseline moves before the value is taken: 1 − exp (−0.02 × 60 × 0.003) is about 0.0036,
    // or 0.036 dB of the 10 dB step, so bin 1 reads about 0.998. The tolerance covers that lag.
    map.update ({ -100.0f, -30.0f, -50.0f }, now += 20);
    EXPECT_NEAR (map.values[1], 1.0f, 0.002f);
    EXPECT_NEAR (map.values[2], 0.0f, 0.002f);

    // Held for τ = 1 / (60 × 0.003) s, the baseline covers 1 − 1/e of the step.
    const auto tau = 1.0 / (60.0 * 0.003);
    // Counts from 1 because the step's first update was made above; 5.56 s / 0.02 s rounds to 278
    // updates in all.
    for (int update = 1; update < (int) std::lround (tau / 0.02); ++update)
        map.update ({ -100.0f, -30.0f, -50.0f }, now += 20);
    EXPECT_NEAR (map.baselineDb[1], -40.0f + 10.0f * (1.0f - std::exp (-1.0f)), 0.05f);
    EXPECT_NEAR (map.baselineDb[2], -40.0f - 10.0f * (1.0f - std::exp (-1.0f)), 0.05f);
}

TEST (HighlightMap, AGapOverHalfASecondOrAModeChangeRestartsFromTheCurrentCurve)
{
    struct Case
    {
        const char* what;
        juce::uint32 elapsedMs;
        int newMode;
        bool restarts;
    };
    const Case cases[] {
        { "500 ms continues", 500, HighlightMap::contrast, false },
        { "501 ms restarts", 501, HighlightMap::contrast, true },
        { "the counter wraps", 20, HighlightMap::contrast, false },
        { "a mode change restarts", 20, HighlightMap::level, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The case's text picks the start, so rewording it can lose the wrap. From 0xFFFFFFF0, 20
        // ms later is 4 in 32 bits, and only an unsigned difference still gives 20.
        const juce::uint32 start = juce::String (c.what).contains ("wraps") ? 0xFFFFFFF0u : 1000u;
        auto map = primedMap (HighlightMap::contrast, { -100.0f, 0.0f, -40.0f }, start);
        // Called in every case, so the rows that keep contrast also show that setting the same
        // mode again does not restart.
        map.setMode (c.newMode);
        map.update ({ -100.0f, -30.0f, -60.0f }, start + c.elapsedMs);
        EXPECT_EQ (map.baselineValid, ! c.restarts);
        EXPECT_TRUE (map.primed);
        // Primed at 0 dB, a continuing reference can fall 10 dB at most in 500 ms and stays well
        // above −30; a restart lands on −30 at once.
        if (c.restarts)
            EXPECT_FLOAT_EQ (map.referenceDb, -30.0f);
        else
            EXPECT_GT (map.referenceDb, -30.0f);
        // Blending over 501 ms would only bring bin 2 from −40 to about −41.7 dB, so −60 proves
        // that the baseline was taken afresh.
        if (c.restarts && c.newMode == HighlightMap::contrast)
            EXPECT_FLOAT_EQ (map.baselineDb[2], -60.0f);
    }
}

TEST (HighlightMap, ModeAndAmountAreClampedAndTheFactorDimsNoFurtherThanFifteenHundredths)
{
    HighlightMap map;
    map.setMode (7);
    EXPECT_EQ (map.mode, HighlightMap::contrast);
    map.setMode (-2);
    EXPECT_EQ (map.mode, HighlightMap::off);

    map.setMode (HighlightMap::level);
    map.setAmount (-1.0f);
    EXPECT_EQ (map.amount, 0.0f);
    EXPECT_FALSE (map.isOn());
    // NaN fails every comparison, so an ordinary clamp could let it through; it has to end as 0,
    // which also turns the map off.
    map.setAmount (std::nanf (""));
    EXPECT_EQ (map.amount, 0.0f);
    map.setAmount (3.0f);
    EXPECT_EQ (map.amount, 1.0f);
    EXPECT_TRUE (map.isOn());

    struct Case
    {
        float value, factor;
    };
    // These rows rely on the amount of 1 left by the calls above. There the factor is twice the
    // value, held at 0.15 or more.
    const Case cases[] { { 0.5f, 1.0f }, { 1.0f, 2.0f }, { 0.0f, 0.15f }, { 0.75f, 1.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (map.factor (c.value), c.factor) << c.value;
    map.setMode (HighlightMap::off);
    EXPECT_FLOAT_EQ (map.factor (1.0f), 1.0f);
}

TEST (HighlightMap, EveryBinTakesTheValueOfItsOwnRuleOverTicksInBothModes)
{
    // Curves that wander over ticks 17 ms apart, for bin counts that do and do not
    // fill whole groups of four: the reference from the loudest bin, each value, and each
    // baseline in Contrast, as the rule for one bin gives it to the bit.
    for (const auto mode : { (int) HighlightMap::level, (int) HighlightMap::contrast })
        for (const auto bins : { 5, 11, 1027 })
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (bins));
            HighlightMap map;
            map.setMode (mode);
            juce::Random random (bins);
            // The test's own baseline has to outlive the ticks, as each one builds on the last.
            std::vector<float> curve ((size_t) bins), baseline ((size_t) bins);
            for (int tick = 0; tick < 6; ++tick)
            {
                for (auto& level : curve)
                    level = -90.0f + 90.0f * random.nextFloat();
                // Equality below is exact, so the float and double steps matter as much as the
                // formula. The interval comes to 0.017 s, a fall of at most 0.34 dB per tick.
                const auto t = 17.0f * 0.001f; // ms between the updates
                const auto alpha = 1.0f - (float) std::exp (-(double) t * 60.0 * (double) map.adaptRate);
                // Read before the update overwrites it, as the expected fall starts from the
                // previous reference.
                const auto before = map.referenceDb;
                map.update (curve, (juce::uint32) (1000 + 17 * tick));
                const auto loudest = *std::max_element (curve.begin() + 1, curve.end());
                ASSERT_EQ (map.referenceDb, tick == 0 || loudest > before ? loudest : juce::jmax (before - HighlightMap::kReferenceFallDbPerSecond * t, loudest));
                ASSERT_EQ (map.values.size(), curve.size());
                for (size_t i = 0; i < curve.size(); ++i)
                {
                    const auto l = curve[i];
                    float expected;
                    if (mode == HighlightMap::level)
                        expected = juce::jlimit (0.0f, 1.0f, 1.0f - (map.referenceDb - l) / map.levelRangeDb);
                    else
                    {
                        // The first tick seeds the baseline with the level itself, which makes
                        // every contrast value 0.5.
                        baseline[i] = tick > 0 ? baseline[i] + (l - baseline[i]) * alpha : l;
                        expected = juce::jlimit (0.0f, 1.0f, (l - baseline[i]) / (2.0f * map.contrastRangeDb) + 0.5f);
                        ASSERT_EQ (map.baselineDb[i], baseline[i]) << i;
                    }
                    ASSERT_EQ (map.values[i], expected) << i;
                }
            }
        }
}
