/*
 * Checks a VuMeterWidget at two levels. Some tests feed constant signals through the tap and tick
 * the widget, which measures a 50 ms window and updates its bars; others call updateBar directly
 * on a Bar of their own, giving level, peak reading and elapsed frame units, which takes the audio
 * out of the arithmetic. A Bar carries its level, held peak and clip state from one call to the
 * next, so the number and order of calls decide each result. The rest covers channel choice, bar
 * layout, settings and allocations.
 */
#include "AnalyserTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"
#include "widgets/analysis/VuMeterWidget.h"

#include <gtest/gtest.h>

namespace
{
struct VuFixture
{
    VuFixture()
        : widget (feed.tap, cpu.board, noCompare())
    {
        widget.setSize (60, 200);
        parent.addChildComponent (widget);
        // Each audioTick then counts as one frame unit, whatever the real time between ticks.
        parent.context.setFramePace (LookContext::FramePace::fixedStep);
    }

    // cpu and feed come before the widget because its constructor takes references from both.
    CpuBoard cpu;
    TapFeeder feed { 48000.0 };
    LookContextParent parent;
    VuMeterWidget widget;
};

/** dBFS of the RMS of a constant level. */
float dbOf (float amplitude)
{
    // The RMS of a constant equals its amplitude, so 0.5 gives -6.02 dB.
    return 20.0f * std::log10 (amplitude);
}
} // namespace

TEST (VuMeterWidget, TheWindowIsFiftyMillisecondsAtTheRateWithinItsLimits)
{
    EXPECT_EQ (VuMeterWidget::windowFrames (48000.0), 2400);
    EXPECT_EQ (VuMeterWidget::windowFrames (44100.0), 2205);
    // 1000 × 0.05 = 50 frames is below the lower limit and becomes 64.
    EXPECT_EQ (VuMeterWidget::windowFrames (1000.0), 64);
    // 10,000,000 × 0.05 = 500,000 frames is cut to the upper limit.
    EXPECT_EQ (VuMeterWidget::windowFrames (1.0e7), 32768);
    // An infinite rate does not count as a very high one: it gives the smallest window, not the
    // largest.
    EXPECT_EQ (VuMeterWidget::windowFrames (std::numeric_limits<double>::infinity()), 64);

    VuFixture f;
    // 3000 frames are more than the window needs, so the count read shows the window's length and
    // not a shortage of input.
    f.feed.constant (0.5f, 3000);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.framesRead(), 2400);
}

TEST (VuMeterWidget, ASteadyInputIsApproachedGeometricallyByEachCoefficient)
{
    // level after n frames = target + (start − target)(1 − c)^n: independent of the code's steps.
    struct Case
    {
        const char* what;
        bool fast;
        float start, target;
        double c;
    };
    // Rise and fall have their own coefficients, and fast selects the pair. In the first row one
    // frame goes from -120 to -6.02 - 113.98 × 0.4 = -51.6 dB.
    const Case cases[] {
        { "fast rise", true, -120.0f, -6.0206f, 0.6 },
        { "slow rise", false, -120.0f, -6.0206f, 0.35 },
        { "fast fall", true, -6.0206f, -100.0f, 0.3 },
        { "slow fall", false, -6.0206f, -100.0f, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VuFixture f;
        f.widget.fast = c.fast;
        VuMeterWidget::Bar bar;
        // Setting the level directly gives an exact start without feeding any audio.
        bar.level = c.start;
        for (int n = 1; n <= 12; ++n)
        {
            f.widget.updateBar (bar, c.target, c.target, 1.0);
            EXPECT_NEAR (bar.level, c.target + (c.start - c.target) * std::pow (1.0 - c.c, n), 1.0e-3) << n;
        }
    }
}

// A half unit must leave the square root of what a whole unit leaves of the distance. For the fast
// rise that is √0.4 = 0.632, and 0.632 × 0.632 = 0.4 again. Simply halving the coefficient would
// leave 0.7 × 0.7 = 0.49 and drift away from the whole steps.
TEST (VuMeterWidget, HalfUnitFramesLandWhereWholeFramesLand)
{
    for (const auto fast : { true, false })
    {
        SCOPED_TRACE (fast);
        VuFixture f;
        f.widget.fast = fast;
        VuMeterWidget::Bar whole, halves;
        for (int n = 0; n < 20; ++n)
        {
            const auto target = n < 10 ? -3.0f : -80.0f; // a rise, then a fall
            f.widget.updateBar (whole, target, -200.0f, 1.0);
            f.widget.updateBar (halves, target, -200.0f, 0.5);
            f.widget.updateBar (halves, target, -200.0f, 0.5);
            EXPECT_NEAR (halves.level, whole.level, 1.0e-3) << n;
            EXPECT_NEAR (halves.peak, whole.peak, 1.0e-3) << n;
        }
    }
}

TEST (VuMeterWidget, ThePeakHoldsFortyEightUnitsThenFallsPointSixDbPerUnit)
{
    VuFixture f;
    VuMeterWidget::Bar bar;
    f.widget.updateBar (bar, -20.0f, -6.0f, 1.0);
    EXPECT_EQ (bar.peak, -6.0f);
    // The update that sets the peak is not part of the hold: 48 more leave it at -6, and the next
    // one takes off 0.6 dB.
    for (int n = 0; n < 48; ++n)
        f.widget.updateBar (bar, -90.0f, -90.0f, 1.0);
    EXPECT_EQ (bar.peak, -6.0f) << "held 48 units";
    f.widget.updateBar (bar, -90.0f, -90.0f, 1.0);
    EXPECT_NEAR (bar.peak, -6.6f, 1.0e-4f);
    for (int n = 0; n < 10; ++n)
        f.widget.updateBar (bar, -90.0f, -90.0f, 1.0);
    EXPECT_NEAR (bar.peak, -12.6f, 1.0e-3f);

    // An equal peak restarts the hold.
    const auto held = bar.peak;
    // If an equal reading did not restart the hold, the peak would already drop on the next
    // update.
    f.widget.updateBar (bar, -90.0f, held, 1.0);
    for (int n = 0; n < 48; ++n)
        f.widget.updateBar (bar, -90.0f, -90.0f, 1.0);
    EXPECT_EQ (bar.peak, held);

    // The fall stops at the new peak reading.
    for (int n = 0; n < 400; ++n)
        f.widget.updateBar (bar, -90.0f, -40.0f, 1.0);
    // From -12.6 to -40 is 27.4 dB, or about 46 units of falling after the hold of 48. The
    // remaining updates show that the peak rests on the reading and does not step below it.
    EXPECT_EQ (bar.peak, -40.0f);
}

TEST (VuMeterWidget, TheClipDotLightsFromMinusPointOneAndHoldsNinetyUnits)
{
    struct Case
    {
        float peakDb;
        bool lights;
    };
    // The threshold itself counts as a clip; -0.11 is just below it.
    const Case cases[] { { 0.0f, true }, { -0.1f, true }, { -0.11f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peakDb);
        VuFixture f;
        VuMeterWidget::Bar bar;
        f.widget.updateBar (bar, -3.0f, c.peakDb, 1.0);
        EXPECT_EQ (bar.clip, c.lights);
        if (! c.lights)
            continue;
        // Quiet readings do not clear the dot early. It stays lit for 90 updates after the one
        // that lit it and goes out on the 91st.
        for (int n = 0; n < 90; ++n)
            f.widget.updateBar (bar, -80.0f, -80.0f, 1.0);
        EXPECT_TRUE (bar.clip) << "held 90 units";
        f.widget.updateBar (bar, -80.0f, -80.0f, 1.0);
        EXPECT_FALSE (bar.clip);
    }
}

TEST (VuMeterWidget, SilenceAfterALoudPassageTendsToMinus100AndNeverToTheFloor)
{
    VuFixture f;
    f.feed.constant (0.5f, 3000);
    f.widget.audioTick();
    EXPECT_GT (f.widget.bar (0).level, -120.0f);
    // Blocks of 800 frames push the loud signal out of the 2400-frame window after three ticks;
    // from then on the input reads as -100 dB.
    for (int n = 0; n < 600; ++n)
    {
        f.feed.constant (0.0f, 800);
        f.widget.audioTick();
    }
    for (const auto i : { 0, 1 })
    {
        EXPECT_NEAR (f.widget.bar (i).level, -100.0f, 0.01f);
        EXPECT_GT (f.widget.bar (i).level, -120.0f);
        // The peak can be compared exactly because its fall ends on the reading: about 157 units
        // of falling after the 48 held ones, well within 600. The level only approaches -100, so
        // it gets a tolerance.
        EXPECT_EQ (f.widget.bar (i).peak, -100.0f);
    }
}

TEST (VuMeterWidget, EachChannelFeedsItsSignalAndLabel)
{
    // Left 0.5, right 0.25 (constant): left, right, mid 0.375 and side 0.125.
    struct Case
    {
        int channel;
        float amplitude;
        const char* label;
    };
    // Mid is (0.5 + 0.25) / 2 = 0.375 and side (0.5 - 0.25) / 2 = 0.125. A value past the choices,
    // 7, measures the mid but carries the last label.
    const Case cases[] { { 1, 0.5f, "L" }, { 2, 0.25f, "R" }, { 3, 0.375f, "M" }, { 4, 0.125f, "S" }, { 7, 0.375f, "S" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        VuFixture f;
        f.widget.channel = c.channel;
        f.feed.block (3000, [] (int)
                      { return std::pair { 0.5f, 0.25f }; });
        // No new frames arrive, so each tick measures the same window and the level closes in on
        // it.
        for (int n = 0; n < 60; ++n)
            f.widget.audioTick();
        EXPECT_NEAR (f.widget.bar (0).level, dbOf (c.amplitude), 1.0e-3f);
        ASSERT_EQ (f.widget.layout().size(), 1u);
        EXPECT_EQ (f.widget.layout()[0].label, c.label);
        EXPECT_EQ (f.widget.bar (1).level, -120.0f); // untouched
    }

    VuFixture stereo;
    stereo.feed.block (3000, [] (int)
                       { return std::pair { 0.5f, 0.25f }; });
    for (int n = 0; n < 60; ++n)
        stereo.widget.audioTick();
    EXPECT_NEAR (stereo.widget.bar (0).level, dbOf (0.5f), 1.0e-3f);
    EXPECT_NEAR (stereo.widget.bar (1).level, dbOf (0.25f), 1.0e-3f);
    const auto bars = stereo.widget.layout();
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_EQ (bars[0].label, "L");
    EXPECT_EQ (bars[1].label, "R");
    // 54 px inside: two bars of 25 with a gap of 4.
    EXPECT_EQ (bars[0].area, juce::Rectangle<float> (3.0f, 3.0f, 25.0f, 194.0f));
    // The second bar starts at 3 + 25 + 4 = 32.
    EXPECT_EQ (bars[1].area, juce::Rectangle<float> (32.0f, 3.0f, 25.0f, 194.0f));
    // The meter sits 2 px inside its bar at the left, top and right, and ends 16 px above the
    // bar's bottom edge.
    EXPECT_EQ (bars[0].meter, juce::Rectangle<float> (5.0f, 5.0f, 21.0f, 176.0f));
}

TEST (VuMeterWidget, SettingsRoundTripWithoutLimitsAndTheMapFollowsTheTheme)
{
    TapFeeder feed;
    VuMeterWidget widget (feed.tap, GpuFx::global(), noCompare());
    juce::XmlElement saved ("Widget");
    saved.setAttribute ("channel", "7");
    saved.setAttribute ("fast", "0");
    saved.setAttribute ("colorMap", "3");
    // An attribute the widget does not know has to survive reading and writing.
    saved.setAttribute ("futureKey", "kept");
    widget.readSettings (saved);
    // The value is kept as stored, not limited, so saving a layout does not alter it.
    EXPECT_EQ (widget.channel, 7);
    EXPECT_FALSE (widget.fast);
    EXPECT_EQ (widget.colorMap, 3);

    juce::XmlElement written ("Widget");
    widget.writeSettings (written);
    EXPECT_EQ (written.getStringAttribute ("channel"), "7");
    EXPECT_EQ (written.getStringAttribute ("fast"), "0");
    EXPECT_EQ (written.getStringAttribute ("colorMap"), "3");
    EXPECT_EQ (written.getStringAttribute ("futureKey"), "kept");

    widget.setColorTheme (1);
    EXPECT_EQ (widget.colorMap, 1);
}

TEST (VuMeterWidget, TicksAllocateNothingAfterWarmUp)
{
    // Channel 0 fills two bars and channel 3 a single one, so both ways through the tick are
    // counted.
    for (const auto channel : { 0, 3 })
    {
        VuFixture f;
        f.widget.channel = channel;
        f.feed.sine (440.0, 32768);
        // This first tick may still allocate, so it runs before the counter exists.
        f.widget.audioTick();
        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 300; ++tick)
            f.widget.audioTick();
        EXPECT_EQ (allocations.count(), 0u);
    }
}
