/*
 * Pins down the helpers the analysers share: how a frame's length scales smoothing and sample
 * counts, how the tap is read into left, right and mid, how colour modes and the panel are chosen
 * and drawn, and how the band filters split and colour a signal. Each test builds its own objects,
 * so their order does not matter. The exception is the frame clock, a static value that
 * ScopedFrameTime sets and then puts back to the 60 Hz step. Filters are judged by running sines
 * through them, and the panel by comparing it with the renderer's own drawing.
 */
#include "AnalyserTestSupport.h"

#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/BandSplit.h"
#include "widgets/analysis/FrameUnits.h"
#include "widgets/analysis/ReadMono.h"

#include "support/PixelDifference.h"
#include "support/RendererStates.h"

#include <gtest/gtest.h>

TEST (FrameUnits, AFixedStepUsesTheCoefficientAsItIsAnd120HzTakesItsSquareRootStep)
{
    // A fixed step counts as exactly one frame, so the coefficient must come back bit for bit, not
    // merely close.
    EXPECT_EQ (FrameUnits::smoothing (0.35, FrameClock::stepsThisFrame (LookContext::FramePace::fixedStep)), 0.35);

    // Half of the 1/60 s step, so the measured pace below gives 0.5 steps.
    const ScopedFrameTime at120 (1.0 / 120.0);
    const auto k = FrameClock::stepsThisFrame (LookContext::FramePace::measured);
    EXPECT_DOUBLE_EQ (k, 0.5);
    // What remains after a step is raised to the power k: 0.65 to the power 0.5 is about 0.806, so
    // the half step moves about 0.194.
    EXPECT_NEAR (FrameUnits::smoothing (0.35, k), 1.0 - std::sqrt (0.65), 1e-12);
    EXPECT_NEAR (FrameUnits::smoothing (0.35, k), 0.194, 0.001);
    // Two half-frames move a value as far as one whole frame.
    const auto c = FrameUnits::smoothing (0.35, k);
    EXPECT_NEAR (1.0 - (1.0 - c) * (1.0 - c), 0.35, 1e-12);
}

TEST (FrameUnits, SamplesPerFrameFollowThePaceAndGuardAnUnusableRate)
{
    struct Case
    {
        double frameDt;
        LookContext::FramePace pace;
        double rate;
        int samples;
    };
    using P = LookContext::FramePace;
    // The count is rate times frame time: 48000 / 120 = 400, and 44100 * 0.1 = 4410. A zero or NaN
    // rate gives 800, the same as 48 kHz at 60 Hz.
    const Case cases[] {
        { 1.0 / 60.0, P::fixedStep, 48000.0, 800 },
        { 1.0 / 120.0, P::fixedStep, 48000.0, 800 }, // a fixed step ignores the measured time
        { 1.0 / 120.0, P::measured, 48000.0, 400 },
        { 0.1, P::measured, 44100.0, 4410 },
        { 1.0 / 60.0, P::measured, 0.0, 800 },
        { 1.0 / 60.0, P::measured, std::nan (""), 800 },
        { 1.0 / 60.0, P::measured, 1.0e300, 1000000000 }, // limited before it becomes an int
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, dt " + juce::String (c.frameDt));
        const ScopedFrameTime time (c.frameDt);
        EXPECT_EQ (FrameUnits::samplesThisFrame (c.rate, c.pace), c.samples);
    }
}

TEST (ReadMono, ATapThatNeverHadAudioGivesZerosAndAWrittenOneItsNewestFramesAndTheirMid)
{
    const AudioTap silent;
    // The wrong size and the 3.0 filling show up if readMono fails to resize a vector or leaves
    // old values in it.
    std::vector<float> left (7, 3.0f), right (7, 3.0f), mid (7, 3.0f);
    readMono (silent, left, right, mid, 300);
    ASSERT_EQ (mid.size(), 300u);
    for (const auto* v : { &left, &right, &mid })
        for (const auto x : *v)
            ASSERT_EQ (x, 0.0f);

    TapFeeder feed;
    feed.ramp (0.0f, 1.0f, 1000);
    // The newest 128 of 1000 frames are 872 to 999, so left runs from about 0.873 up to 1 and
    // right mirrors it below zero.
    readMono (feed.tap, left, right, mid, 128);
    ASSERT_EQ (left.size(), 128u);
    EXPECT_FLOAT_EQ (left.back(), 1.0f);
    EXPECT_FLOAT_EQ (right.back(), -1.0f);
    EXPECT_LT (left.front(), left.back());
    for (size_t i = 0; i < mid.size(); ++i)
        ASSERT_FLOAT_EQ (mid[i], (left[i] + right[i]) * 0.5f);
}

TEST (AnalyserLook, TheMeterMapShiftsPastTheMultiBandColouring)
{
    // Mode 1 is never the answer: maps from 1 up move one higher, and -1 falls back to 0.
    const std::pair<int, int> cases[] { { -1, 0 }, { 0, 0 }, { 1, 2 }, { 5, 6 } };
    for (const auto& [map, mode] : cases)
        EXPECT_EQ (AnalyserLook::bandedColourMode (map), mode) << map;
}

TEST (AnalyserLook, ThePanelIsTheRenderersRoundedRectangleToTheBit)
{
    // Bounds on whole device pixels in every case of the table but the one between them; a
    // panel too low for rows between its corners; bounds between logical pixels.
    const juce::Rectangle<float> panels[] { { 2.0f, 4.0f, 24.0f, 20.0f }, { 2.0f, 4.0f, 24.0f, 7.0f }, { 2.5f, 4.0f, 24.0f, 20.0f } };
    AnalyserLook::Colours colours;
    // The panel is translucent, so the noise behind it takes part in the blend and a rounding
    // difference there counts too.
    colours.panel = juce::Colour (0xff'2a'31'45).withAlpha ((juce::uint8) 0x59);
    for (const auto& c : RendererStates::kCases)
        for (const auto& bounds : panels)
        {
            SCOPED_TRACE (juce::String (c.name) + ", panel " + bounds.toString());
            const auto background = RendererStates::noiseImage (c.format, 64, 64, 7);
            const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                g.setColour (colours.panel);
                g.fillRoundedRectangle (bounds, 4.0f); });
            const auto painted = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                        { AnalyserLook::paintPanel (g, bounds, colours); });
            EXPECT_EQ (largestChannelDifference (painted, byRenderer), 0);
        }
}

namespace
{
/** Steady-state RMS gain of a section for a sine at a frequency, in dB. */
double gainDb (BandSplit::Section section, double hz, double rate)
{
    // The section is taken by value, so measuring leaves the caller's filter state alone.
    double in = 0.0, out = 0.0;
    // One second runs unmeasured to let the start-up transient fade, then one second is summed.
    const int settle = (int) rate, measure = (int) rate;
    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        const auto y = section.process (x);
        if (i >= settle)
        {
            in += x * x;
            out += y * y;
        }
    }
    // These are sums of squares, hence the factor 10: half the power reads -3.01 dB.
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (BandSplit, EachSectionMeasuresMinus3dBAtItsCornerAndPassesTheLows)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        BandSplit split;
        ASSERT_TRUE (split.designFor (rate));
        SCOPED_TRACE (rate);
        EXPECT_NEAR (gainDb (split.lowPass, BandSplit::kLowCornerHz, rate), -3.01, 0.05);
        EXPECT_NEAR (gainDb (split.highPass, BandSplit::kHighCornerHz, rate), -3.01, 0.05);
        EXPECT_NEAR (gainDb (split.lowPass, 25.0, rate), 0.0, 0.05);
        // The frequency scales with the rate to stay below half of it: 25 kHz at 96 kHz, 12.5 kHz
        // at 48 kHz.
        EXPECT_LT (gainDb (split.highPass, 25000.0 * rate / 96000.0, rate), -20.0);
    }
}

TEST (BandSplit, RedesignsOnlyWhenTheRateMovesByMoreThanHalfAHertz)
{
    BandSplit split;
    EXPECT_TRUE (split.designFor (48000.0));
    // A marker in the filter's memory: a redesign clears it, a refused one leaves it.
    split.lowPass.z1 = 0.25;
    EXPECT_FALSE (split.designFor (48000.5));
    EXPECT_EQ (split.lowPass.z1, 0.25); // the state runs on
    // The distance is taken from the last designed rate, 48000.0, not from the refused 48000.5,
    // which would be only 0.1 away.
    EXPECT_TRUE (split.designFor (48000.6));
    EXPECT_EQ (split.lowPass.z1, 0.0);
    EXPECT_EQ (split.designedRate(), 48000.6);
    EXPECT_TRUE (split.designFor (44100.0));
    EXPECT_EQ (split.designedRate(), 44100.0);
}

TEST (BandSplit, TheBalanceColoursLowsRedMidsGreenHighsBlueAndSilenceBlack)
{
    struct Case
    {
        float low, mid, high;
        juce::uint32 colour;
    };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0f, 0xFF000000 },
        { 1.0f, 0.0f, 0.0f, 0xFFFF1A14 }, // red, 0.1 green, 0.08 blue
        { 0.0f, 1.0f, 0.0f, 0xFF26FF33 },
        { 0.0f, 0.0f, 1.0f, 0xFF1A59FF },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::String::toHexString (BandSplit::colourOf (c.low, c.mid, c.high)), juce::String::toHexString (c.colour));

    // A louder band weighs in with the cube of its share.
    const auto mix = juce::Colour (BandSplit::colourOf (0.6f, 0.3f, 0.1f));
    // Cubed, the mid's 0.3 weighs 0.027 against the low's 0.216, an eighth instead of a half,
    // which keeps green low while red stays full.
    EXPECT_EQ (mix.getRed(), 255);
    EXPECT_LT (mix.getGreen(), 100);
}
