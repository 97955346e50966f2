// The keyboard widget's particle records: bursts for struck keys, emitters for sounding keys and
// the hit line, with the clock and the random source pinned.

#include "KeyboardWidgetTestSupport.h"

#include <cmath>

using namespace KeyboardTest;

namespace
{
/** A 61-key keyboard laid out, with a clock and a random source the test sets. */
struct Rig
{
    Rig()
    {
        widget->setRange (36, 96);
        widget->readSettings (element ({ { "kbShowSustain", "0" } }));
        widget->setSize (800, 150);
        widget->headroom = 1000.0f;
        widget->clockMs = [this]
        { return nowMs; };
        widget->randomUnit = [this]
        { return unit; };
    }

    std::vector<Fx::BurstSpec> strike (const std::vector<int>& notes, const std::vector<int>& struck)
    {
        std::vector<Fx::BurstSpec> out;
        widget->effectBursts (HarmonyTest::state (notes), struck, style, out);
        return out;
    }

    std::vector<Fx::BurstSpec> sustain (const MusicState& state)
    {
        std::vector<Fx::BurstSpec> out;
        widget->effectSustain (state, style, out);
        return out;
    }

    KeyboardRig keyboardRig;
    std::unique_ptr<KeyboardWidget> widget = keyboardRig.make();
    double nowMs = 5000.0;
    double unit = 0.0;
    int style = 0; // the particle style the canvas hands the hooks
};

/** The particle count of the record with the most particles. */
int largestCount (const std::vector<Fx::BurstSpec>& bursts)
{
    int n = 0;
    for (const auto& b : bursts)
        n = std::max (n, (int) b.count);
    return n;
}

/** The top of the highest uniform draw: the last value below 1. */
constexpr double kTop = 0.9999999;
} // namespace

TEST (KeyboardWidgetEffects, StrikeCountsStayInTheirRangesPerStyle)
{
    struct Case
    {
        int style;
        int lowest, highest; // largest record of one non-root key, at u 0 and at the top
        size_t records;
    };
    const Case cases[] {
        { 0, 12, 12, 1 },
        { 3, 12, 12, 1 },
        { 4, 55, 89, 3 },
        { 5, 26, 34, 2 },
        { 6, 92, 125, 2 },
        { 7, 7, 10, 6 },
        { 9, 9, 13, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + juce::String (c.style));
        Rig rig;
        rig.style = c.style;
        rig.unit = 0.0;
        const auto low = rig.strike ({ 62 }, { 62 }); // no chord: no root
        rig.unit = kTop;
        const auto high = rig.strike ({ 62 }, { 62 });
        ASSERT_EQ (low.size(), c.records);
        EXPECT_EQ (largestCount (low), c.lowest);
        EXPECT_EQ (largestCount (high), c.highest);
        if (c.style == 4)
        {
            EXPECT_EQ (low[2].count, 2);
            EXPECT_EQ (high[2].count, 4) << "sparks";
        }
        for (const auto& b : low)
            EXPECT_EQ (b.designed != 0, c.style >= 5);
    }
}

TEST (KeyboardWidgetEffects, BurstsRiseFromTheTopOfTheStruckKeyInItsColour)
{
    Rig rig;
    rig.style = 0;
    const auto bursts = rig.strike ({ 64 }, { 64 });
    ASSERT_EQ (bursts.size(), 1u);
    const auto key = rig.widget->keyRect (64);
    EXPECT_FLOAT_EQ (bursts[0].x, key.getCentreX());
    EXPECT_FLOAT_EQ (bursts[0].y, key.getY() + 1.0f);
    EXPECT_FLOAT_EQ (bursts[0].emissionWidth, 0.8f * key.getWidth());
    EXPECT_FLOAT_EQ (bursts[0].size, rig.widget->keyboard.getKeyWidth());
    EXPECT_FLOAT_EQ (bursts[0].direction, -juce::MathConstants<float>::halfPi);
    EXPECT_EQ (bursts[0].argb, rig.widget->keyboard.heldColour (64).withAlpha (1.0f).getARGB());
    EXPECT_EQ (bursts[0].rate, 0.0f);
}

TEST (KeyboardWidgetEffects, TheRootKeyGetsAQuarterMore)
{
    struct Case
    {
        int style;
        std::function<float (const std::vector<Fx::BurstSpec>&)> measure;
    };
    const Case cases[] {
        { 6, [] (const std::vector<Fx::BurstSpec>& b)
          { return (float) b.back().count; } },
        { 9, [] (const std::vector<Fx::BurstSpec>& b)
          { return (float) b.back().count; } },
        { 5, [] (const std::vector<Fx::BurstSpec>& b)
          { return b.front().sizeFactor; } }, // the flash
        { 8, [] (const std::vector<Fx::BurstSpec>& b)
          { return b[1].speed; } }, // the left spark
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + juce::String (c.style));
        Rig rig;
        rig.style = c.style;
        rig.unit = 0.5;
        // C major: C is the root, E is not.
        const auto root = rig.strike ({ 60, 64, 67 }, { 60 });
        const auto other = rig.strike ({ 60, 64, 67 }, { 64 });
        EXPECT_NEAR (c.measure (root) / c.measure (other), 1.25f, 0.03f) << "counts are rounded";
    }
}

TEST (KeyboardWidgetEffects, RoomAboveTheWidgetGrowsTheStrikes)
{
    Rig rig;
    rig.style = 6;
    rig.widget->headroom = 0.0f;
    const float cramped = rig.strike ({ 62 }, { 62 }).back().speed;
    rig.widget->headroom = 1000.0f;
    const float open = rig.strike ({ 62 }, { 62 }).back().speed;
    EXPECT_FLOAT_EQ (cramped, 0.5f * 0.75f);
    EXPECT_FLOAT_EQ (open, 0.5f);
}

// Style 4's emitters decay after the strike: 264 per second at first, 34 + 230 e^-2.6 a second
// later, each times the same wobble for the same note and time.
TEST (KeyboardWidgetEffects, FlameEmittersDecayFromTheStrike)
{
    Rig rig;
    rig.style = 4;
    const auto state = HarmonyTest::state ({ 62 });
    const auto rateAfter = [&] (double seconds)
    {
        rig.nowMs = 100000.0;
        rig.widget->clockMs = [&]
        { return 100000.0 - seconds * 1000.0; };
        rig.strike ({ 62 }, { 62 });
        rig.widget->clockMs = [&]
        { return rig.nowMs; };
        const auto out = rig.sustain (state);
        EXPECT_EQ (out.size(), 1u);
        return out.empty() ? 0.0f : out[0].rate;
    };

    const float fresh = rateAfter (0.0);
    const float second = rateAfter (1.0);
    const float old = rateAfter (120.0); // ages stop at a minute
    EXPECT_NEAR (fresh / second, 264.0 / (230.0 * std::exp (-2.6) + 34.0), 1e-3);
    EXPECT_NEAR (old / second, 34.0 / (230.0 * std::exp (-2.6) + 34.0), 1e-3);

    // Over time the wobble keeps a struck note between 0.3 and 1 of its strength.
    for (double t = 0.0; t < 30.0; t += 0.37)
    {
        rig.nowMs = 200000.0 + t * 1000.0;
        rig.widget->clockMs = [&]
        { return rig.nowMs - 1000.0; };
        rig.strike ({ 62 }, { 62 });
        rig.widget->clockMs = [&]
        { return rig.nowMs; };
        const float rate = rig.sustain (state).at (0).rate;
        EXPECT_GE (rate, 0.3f * (230.0f * std::exp (-2.6f) + 34.0f) - 0.01f);
        EXPECT_LE (rate, 230.0f * std::exp (-2.6f) + 34.0f + 0.01f);
    }

    // A note never struck counts as struck at time 0: between 0.3 and 1 of 34.
    Rig never;
    never.style = 4;
    never.nowMs = 1.0e7;
    const float rate = never.sustain (HarmonyTest::state ({ 70 })).at (0).rate;
    EXPECT_GE (rate, 0.3f * 34.0f - 0.01f);
    EXPECT_LE (rate, 34.0f + 0.01f);
}

TEST (KeyboardWidgetEffects, SustainEmittersByStyle)
{
    struct Case
    {
        int style;
        size_t perNote;
        float rate; // of a held white key; < 0: not checked
    };
    const Case cases[] {
        { 0, 0, -1 },
        { 1, 0, -1 },
        { 2, 1, 9.0f },
        { 3, 1, 9.0f },
        { 5, 1, 16.0f },
        { 6, 1, 16.0f },
        { 9, 1, 16.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + juce::String (c.style));
        Rig rig;
        rig.style = c.style;
        // C and E sound; only C is still held (E rings on the pedal); 20 lies outside the range.
        const auto state = makeMusicState ({ 20, 60, 64 }, { 60 }, 0, {});
        const auto out = rig.sustain (state);
        ASSERT_EQ (out.size(), 2 * c.perNote);
        if (c.perNote == 0)
            continue;
        EXPECT_FLOAT_EQ (out[0].rate, c.rate);
        if (c.style >= 5)
        {
            EXPECT_NEAR (out[1].rate / out[0].rate, 0.35f, 1e-4f) << "a pedalled key glows at about a third";
        }
        else
        {
            EXPECT_FLOAT_EQ (out[1].rate, c.rate);
        }
    }
}

TEST (KeyboardWidgetEffects, TheHitLineRunsAlongTheTopOfTheKeysFromStyleFour)
{
    Rig rig;
    rig.widget->readSettings (element ({ { "kbWheelStrips", "1" }, { "kbShowSustain", "1" } }));
    const auto state = HarmonyTest::state ({ 20, 64, 60 });

    for (const int style : { 0, 3 })
    {
        Fx::HitLineSpec line;
        EXPECT_FALSE (rig.widget->effectHitLine (state, style, line)) << style;
    }

    Fx::HitLineSpec line;
    ASSERT_TRUE (rig.widget->effectHitLine (state, 4, line));
    const auto& keys = rig.widget->keyboard;
    EXPECT_EQ (line.x, (float) keys.getX());
    EXPECT_EQ (line.y, (float) keys.getY());
    EXPECT_GT (line.y, 0.0f);
    EXPECT_EQ (line.width, (float) keys.getWidth());
    EXPECT_EQ (line.scale, 1.0f);
    EXPECT_EQ (line.keyWidth, keys.getKeyWidth());
    EXPECT_EQ (line.argb, LookContext::of (*rig.widget).theme().accent);
    ASSERT_EQ (line.notes.size(), 2u);
    EXPECT_EQ (line.notes[0].id, 64) << "in the state's order, each note by its number";
    EXPECT_EQ (line.notes[1].id, 60);
    EXPECT_FLOAT_EQ (line.notes[1].x, rig.widget->keyRect (60).getCentreX());
    EXPECT_FLOAT_EQ (line.notes[1].width, rig.widget->keyRect (60).getWidth());
}

TEST (KeyboardWidgetEffects, KeysOutsideTheRangeOrNotLaidOutEmitNothing)
{
    KeyboardRig keyboardRig;
    for (const int style : { 0, 4, 5, 6, 7, 8, 9 })
    {
        SCOPED_TRACE (style);

        auto unlaid = keyboardRig.make();
        std::vector<Fx::BurstSpec> out;
        const auto state = HarmonyTest::state ({ 60 });
        unlaid->effectBursts (state, { 60 }, style, out);
        unlaid->effectSustain (state, style, out);
        EXPECT_TRUE (out.empty());
        Fx::HitLineSpec line;
        EXPECT_FALSE (unlaid->effectHitLine (state, style, line));

        Rig rig;
        rig.style = style;
        EXPECT_TRUE (rig.strike ({ 30, 100 }, { 30, 100 }).empty());
        EXPECT_TRUE (rig.sustain (HarmonyTest::state ({ 30, 100 })).empty());
    }
}
