/*
 * Feeds synthetic stereo signals to a StereometerWidget and checks its correlation reading, dot
 * positions, gain, dot colours, settings and allocations. A tick writes a block into the feeder's
 * tap and then calls audioTick, which reads the newest window and updates the values that the
 * accessors report. Fields such as mode and dotMode are set directly, before the tick or query
 * that depends on them. The geometry tests call pointOf without any audio, and the settings tests
 * use a bare widget without the fixture.
 */
#include "AnalyserTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"
#include "widgets/analysis/StereometerWidget.h"

#include <gtest/gtest.h>

namespace
{
struct StereoFixture
{
    StereoFixture()
        : widget (feed.tap, cpu.board, noCompare())
    {
        widget.setSize (200, 220);
        parent.addChildComponent (widget);
        // With a fixed step a tick counts as one frame unit however long it really takes, so the
        // decay figures below are repeatable.
        parent.context.setFramePace (LookContext::FramePace::fixedStep);
    }

    /** Writes a window of the pair (left, right) per frame and ticks. */
    template <typename Generator>
    void tick (Generator&& next, int ticks = 1)
    {
        // A block of 2400 frames is 50 ms at 48 kHz and as long as the widget's window, so nothing
        // of an earlier signal is left in the window after one tick.
        for (int t = 0; t < ticks; ++t)
        {
            feed.block (2400, next);
            widget.audioTick();
        }
    }

    // The order of these members matters: the widget is built from feed.tap and cpu.board, so both
    // must come before it. As the last member it is also destroyed first, while its parent still
    // exists.
    CpuBoard cpu;
    TapFeeder feed { 48000.0 };
    LookContextParent parent;
    StereometerWidget widget;
};

// At 440 Hz a block of 2400 frames holds exactly 22 cycles, so a block that starts again at index
// 0 continues the wave without a jump. A negative scale inverts that channel.
auto sineAt (float leftScale, float rightScale)
{
    // The scales are captured by value because the returned function outlives these parameters.
    return [=] (int i)
    {
        const auto v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
        return std::pair { v * leftScale, v * rightScale };
    };
}
} // namespace

TEST (StereometerWidget, CorrelationIsPlusOneForMonoMinusOneInvertedAndNearZeroForIndependentNoise)
{
    StereoFixture same, inverted, noise;
    same.tick (sineAt (1.0f, 1.0f), 60);
    inverted.tick (sineAt (1.0f, -1.0f), 60);
    // Different seeds make the two channels independent, and fixed seeds make the run repeatable.
    // The generator below maps 0..1 to -1..1.
    juce::Random a (3), b (4);
    noise.tick ([&] (int)
                { return std::pair { a.nextFloat() * 2.0f - 1.0f, b.nextFloat() * 2.0f - 1.0f }; },
                60);
    EXPECT_NEAR (same.widget.correlation(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (inverted.widget.correlation(), -1.0f, 1.0e-4f);
    // Even independent noise has some chance correlation: over 2400 pairs it scatters by about
    // 1/√2400 = 0.02, hence the wider tolerance.
    EXPECT_NEAR (noise.widget.correlation(), 0.0f, 0.05f);
}

TEST (StereometerWidget, SilenceHalvesTheCorrelationPerFrameUnit)
{
    StereoFixture f;
    f.tick (sineAt (1.0f, 1.0f), 60);
    const auto before = f.widget.correlation();
    // One silent block fills the whole window, yet the reading decays instead of jumping to 0:
    // from about 1 to about 0.5.
    f.tick ([] (int)
            { return std::pair { 0.0f, 0.0f }; });
    EXPECT_NEAR (f.widget.correlation(), before * 0.5f, 1.0e-6f);

    // At 120 Hz a frame is half a unit: 1/√2 per frame.
    f.parent.context.setFramePace (LookContext::FramePace::measured);
    const ScopedFrameTime time (1.0 / 120.0);
    const auto now = f.widget.correlation();
    f.tick ([] (int)
            { return std::pair { 0.0f, 0.0f }; });
    EXPECT_NEAR (f.widget.correlation(), now * std::sqrt (0.5f), 1.0e-5f);
}

TEST (StereometerWidget, PolarPointsUpForMonoLeftAndRightForOneSideAndDownWhenInverted)
{
    struct Case
    {
        const char* what;
        float l, r;
        bool unipolar;
        // y grows downwards on screen, so a dy of -1 means up. A 0 means that the point lies on
        // the axis.
        int dx, dy; // the sign of the offset from the centre
    };
    // Polarity alone must not turn a point: (-0.5, -0.5) lands above the centre just as (0.5, 0.5)
    // does. The unipolar flag moves an inverted pair from straight down to the left.
    const Case cases[] {
        { "mono", 0.5f, 0.5f, false, 0, -1 },
        { "left only", 0.5f, 0.0f, false, -1, 0 },
        { "right only", 0.0f, 0.5f, false, 1, 0 },
        { "inverted", 0.5f, -0.5f, false, 0, 1 },
        { "inverted, unipolar", 0.5f, -0.5f, true, -1, 0 },
        { "mono below zero is still up", -0.5f, -0.5f, false, 0, -1 },
        { "left only below zero, unipolar", -0.5f, 0.0f, true, -1, 0 },
        { "right only below zero, unipolar", 0.0f, -0.5f, true, 1, 0 },
    };
    for (const auto mode : { StereometerWidget::kScaled, StereometerWidget::kLinear })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " in mode " + juce::String (mode));
            StereoFixture f;
            f.widget.mode = mode;
            f.widget.stereoUnipolar = c.unipolar;
            const auto geo = f.widget.geometry();
            // The gain is passed in as 1, so the automatic gain has no influence and both modes
            // must give the same position.
            const auto p = f.widget.pointOf (c.l, c.r, geo, 1.0f);
            // Rounding can leave a point a tiny fraction of a pixel off its axis; less than 0.001
            // counts as on it.
            const auto sign = [] (float v)
            { return std::abs (v) < 1.0e-3f ? 0 : (v > 0.0f ? 1 : -1); };
            EXPECT_EQ (sign (p.x - geo.cx), c.dx);
            EXPECT_EQ (sign (p.y - geo.cy), c.dy);
            // The distance is the level: 0.5 in one channel is 0.354 of the radius at gain 1.
            EXPECT_NEAR (p.getDistanceFrom ({ geo.cx, geo.cy }), geo.d * std::sqrt (c.l * c.l + c.r * c.r) * 0.70710677f, 1.0e-3f);
        }
}

// The vertical axis follows the sum of the channels and the horizontal one their difference, with
// a positive left leaning left. For (0.5, -0.5) the sum is 0, so the point stays at the height of
// the centre.
TEST (StereometerWidget, LissajousPutsMonoOnTheVerticalAxisAndInvertedOnTheHorizontal)
{
    StereoFixture f;
    f.widget.mode = StereometerWidget::kLissajous;
    const auto geo = f.widget.geometry();
    const auto mono = f.widget.pointOf (0.5f, 0.5f, geo, 1.0f);
    const auto inverted = f.widget.pointOf (0.5f, -0.5f, geo, 1.0f);
    EXPECT_NEAR (mono.x, geo.cx, 1.0e-4f);
    EXPECT_LT (mono.y, geo.cy);
    EXPECT_NEAR (inverted.y, geo.cy, 1.0e-4f);
    EXPECT_LT (inverted.x, geo.cx);
}

TEST (StereometerWidget, AutomaticGainStaysWithinOneAndTwentyFourAndScaledIsAlwaysAutomatic)
{
    StereoFixture f;
    f.widget.mode = StereometerWidget::kLinear;
    f.tick ([] (int)
            { return std::pair { 0.0f, 0.0f }; },
            10);
    EXPECT_EQ (f.widget.gain(), 24.0f); // silence: the limit

    f.tick ([] (int)
            { return std::pair { 1.0f, 1.0f }; },
            30);
    // 0.92 / 1.0 would be 0.92, which the lower limit raises to 1.
    EXPECT_GE (f.widget.gain(), 1.0f);
    EXPECT_LT (f.widget.gain(), 1.01f); // a full-scale envelope: the floor

    // The envelope has to fall from 1.0 to 0.1 here, which gets far more ticks than the rise did.
    // The gain then settles at 0.92 / 0.1 = 9.2.
    f.tick ([] (int)
            { return std::pair { 0.1f, 0.1f }; },
            600);
    EXPECT_NEAR (f.widget.gain(), 0.92f / 0.1f, 0.05f);

    f.widget.stereoGain = 2; // "2x"
    EXPECT_EQ (f.widget.gain(), 2.0f);
    // stereoGain is still 2 at this point; the scaled mode ignores it and returns to the automatic
    // 9.2.
    f.widget.mode = StereometerWidget::kScaled;
    EXPECT_NEAR (f.widget.gain(), 0.92f / 0.1f, 0.05f);
    f.widget.mode = StereometerWidget::kLinear;
    f.widget.stereoGain = 40; // read from a layout: limited where it is used
    EXPECT_EQ (f.widget.gain(), 8.0f);
}

TEST (StereometerWidget, TheCpuDrawsEveryThirdFrameOfTheWindowAndTheDeviceEveryFrame)
{
    StereoFixture f;
    f.tick (sineAt (1.0f, 0.5f));
    EXPECT_EQ (f.widget.window(), 2400);
    EXPECT_EQ (f.widget.drawStep (false), 3); // 800 dots
    EXPECT_EQ (f.widget.drawStep (true), 1);
    f.widget.style = 1; // lines are always drawn on the CPU's budget
    EXPECT_EQ (f.widget.drawStep (true), 3);
}

TEST (StereometerWidget, DotsAreColouredByBalanceByMapOrKeptWithoutColouring)
{
    StereoFixture f;
    f.widget.dotMode = StereometerWidget::kBalance;
    // The frames repeat left only, both, right only, and the colours are in frame order, so
    // entries 0, 1 and 2 show one case each.
    f.tick ([] (int i)
            { return i % 3 == 0 ? std::pair { 0.5f, 0.0f } : i % 3 == 1 ? std::pair { 0.5f, 0.5f }
                                                                        : std::pair { 0.0f, 0.5f }; });
    ASSERT_EQ (f.widget.dotColours().size(), 2400u);
    EXPECT_EQ (f.widget.dotColours()[0], 0xFFFF0000u); // left: red
    // 0.85 × 255 = 216.75, rounded to 217, is 0xD9.
    EXPECT_EQ (f.widget.dotColours()[1], 0xFF00D900u); // centre: green 0.85
    EXPECT_EQ (f.widget.dotColours()[2], 0xFF0000FFu); // right: blue

    const auto kept = f.widget.dotColours();
    // A plain tick must leave the stored colours untouched, even though the signal has changed.
    f.widget.dotMode = StereometerWidget::kPlain;
    f.tick (sineAt (1.0f, 1.0f));
    EXPECT_EQ (f.widget.dotColours(), kept);

    f.widget.setColorTheme (0);
    EXPECT_EQ (f.widget.dotMode, StereometerWidget::kPlain);
    // Theme 0 selects plain dots, while theme 1 maps to mode 2, so the theme number is not the
    // mode number.
    f.widget.setColorTheme (1);
    EXPECT_EQ (f.widget.dotMode, 2); // Magma
}

TEST (StereometerWidget, BandColouringGivesLowsRedAndHighsBlueFromTheMidAndOutOfPhaseBlack)
{
    // The colour comes from the mid alone: an inverted signal has none and its dots are black.
    constexpr int kBlack = -1;
    struct Case
    {
        const char* what;
        double hz;
        float rightScale;
        int strongest; // 0 red, 1 green, 2 blue, or kBlack
    };
    // With the right channel at 0 the mid is half the left sample, so a one-sided signal still
    // shows its band. With -1 the two cancel in every frame.
    const Case cases[] { { "low, in phase", 80.0, 1.0f, 0 }, { "low, inverted", 80.0, -1.0f, kBlack }, { "high, in phase", 9000.0, 1.0f, 2 }, { "high, inverted", 9000.0, -1.0f, kBlack }, { "middle, one side", 900.0, 0.0f, 1 }, { "middle, in phase", 900.0, 1.0f, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StereoFixture f;
        f.widget.dotMode = StereometerWidget::kBands;
        // Several blocks let the band filters run in before the colours are judged.
        for (int t = 0; t < 10; ++t)
        {
            f.feed.sine (c.hz, 2400, 0.5f, c.rightScale);
            f.widget.audioTick();
        }
        // Without this check an empty list would pass the black cases, since the loop below would
        // compare nothing.
        ASSERT_FALSE (f.widget.dotColours().empty());
        // Each frame is coloured by its own samples: the window's mean colour tells the band.
        double channels[3] {};
        for (const auto argb : f.widget.dotColours())
        {
            if (c.strongest == kBlack)
                EXPECT_EQ (argb, 0xFF000000u);
            else
                EXPECT_NE (argb & 0x00FFFFFFu, 0u) << "a black dot";
            const auto colour = juce::Colour (argb);
            channels[0] += colour.getRed();
            channels[1] += colour.getGreen();
            channels[2] += colour.getBlue();
        }
        // The three sums cover the same dots, so comparing them is the same as comparing mean
        // colours.
        if (c.strongest != kBlack)
            for (int k = 0; k < 3; ++k)
                if (k != c.strongest)
                    EXPECT_GT (channels[c.strongest], 1.5 * channels[k]) << k;
    }

    StereoFixture f;
    f.widget.dotMode = StereometerWidget::kBands;
    f.tick (sineAt (1.0f, 1.0f));
    EXPECT_EQ (f.widget.bandFilters().designedRate(), 48000.0);
    f.feed.tap.setSampleRate (44100.0);
    // A filter designed for 48 kHz would have its band edges about 8% too low at 44.1 kHz, so the
    // tick has to redesign it.
    f.tick (sineAt (1.0f, 1.0f));
    EXPECT_EQ (f.widget.bandFilters().designedRate(), 44100.0);
}

TEST (StereometerWidget, SettingsRoundTripAndAnOlderGuidesAttributeIsRead)
{
    TapFeeder feed;
    StereometerWidget widget (feed.tap, GpuFx::global(), noCompare());

    // As the built-in layout holds it: written back as it was.
    juce::XmlElement builtIn ("Widget");
    builtIn.setAttribute ("mode", "0");
    builtIn.setAttribute ("style", "0");
    builtIn.setAttribute ("dotMode", "2");
    widget.readSettings (builtIn);
    juce::XmlElement again ("Widget");
    widget.writeSettings (again);
    EXPECT_TRUE (again.isEquivalentTo (&builtIn, false)) << again.toString();

    // With nothing changed, only the three attributes that were read came back. After one change
    // the other settings are written too, at their current values.
    widget.stereoGain = 3;
    juce::XmlElement changed ("Widget");
    widget.writeSettings (changed);
    EXPECT_EQ (changed.getStringAttribute ("stereoGain"), "3");
    EXPECT_EQ (changed.getStringAttribute ("stereoUnipolar"), "0");
    EXPECT_EQ (changed.getStringAttribute ("stereoCorrBar"), "1");

    juce::XmlElement older ("Widget");
    older.setAttribute ("stereoLimits", "0");
    widget.readSettings (older);
    EXPECT_FALSE (widget.backdrop.showGuides);
    juce::XmlElement both ("Widget");
    both.setAttribute ("stereoLimits", "0");
    both.setAttribute ("showGuides", "1");
    // The previous read left the guides off, so the result can only come from showGuides, which
    // wins over the older stereoLimits.
    widget.readSettings (both);
    EXPECT_TRUE (widget.backdrop.showGuides);
}

TEST (StereometerWidget, AStyleOutsideDotsAndLinesReadsAsTheNearestOne)
{
    TapFeeder feed;
    StereometerWidget widget (feed.tap, GpuFx::global(), noCompare());
    // The style is limited as it is read, unlike stereoGain, which keeps its stored value and is
    // limited on use.
    for (auto [text, expected] : { std::pair { "7", 1 }, { "-3", 0 }, { "1", 1 }, { "0", 0 } })
    {
        juce::XmlElement saved ("Widget");
        saved.setAttribute ("style", text);
        widget.readSettings (saved);
        EXPECT_EQ (widget.style, expected) << text;
    }
}

TEST (StereometerWidget, TicksAllocateNothingAfterWarmUp)
{
    for (const auto dotMode : { 0, 1, 3, 7 })
    {
        SCOPED_TRACE (dotMode);
        StereoFixture f;
        f.widget.dotMode = dotMode;
        // Fed once, outside the counted part, so that the feeder's own work is not counted; later
        // ticks read the same frames again.
        f.feed.sine (440.0, 32768, 0.6f, -0.4f);
        f.widget.audioTick();
        // Counting starts after the first tick, which may still size buffers.
        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 300; ++tick)
            f.widget.audioTick();
        EXPECT_EQ (allocations.count(), 0u);
    }
}
