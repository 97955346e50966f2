/*
 * Drives a LoudnessWidget by hand: a feeder writes frames into the tap, audioTick takes them in,
 * and the tests read back how many were taken and what the meter made of them. Under measured pace
 * a tick takes the growth of the tap's frame counter since the previous tick, while a fixed step
 * takes a sixtieth of a second regardless. The other tests cover rate changes, modes, saved
 * settings and allocations during ticks.
 */
#include "AnalyserTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"
#include "widgets/analysis/LoudnessWidget.h"

#include <gtest/gtest.h>

namespace
{
// The widget is built on the tap and the board and is a child of the parent, so it is declared
// last: the others exist before it and outlive it.
struct LoudnessFixture
{
    LoudnessFixture()
        : widget (feed.tap, cpu.board, noCompare())
    {
        widget.setSize (200, 120);
        parent.addChildComponent (widget);
    }

    void pace (LookContext::FramePace p) { parent.context.setFramePace (p); }

    CpuBoard cpu;
    TapFeeder feed { 48000.0 };
    LookContextParent parent;
    LoudnessWidget widget;
};
} // namespace

TEST (LoudnessWidget, EachTickTakesTheFramesWrittenSinceTheLastOne)
{
    using P = LookContext::FramePace;
    // The steps of a case run on one fixture, so each expected count depends on the steps before
    // it. At 48 kHz, one frame's worth is 48000 / 60 = 800.
    struct Step
    {
        int written;  // frames the audio thread wrote before the tick
        int expected; // frames the tick took in
    };
    struct Case
    {
        const char* what;
        P pace;
        std::vector<Step> steps;
    };
    const Case cases[] {
        { "the first tick takes one frame's worth", P::measured, { { 5000, 800 } } },
        { "then what was written", P::measured, { { 5000, 800 }, { 333, 333 }, { 1200, 1200 } } },
        { "a counter standing still takes nothing", P::measured, { { 800, 800 }, { 0, 0 }, { 0, 0 } } },
        { "never more than the tap holds", P::measured, { { 800, 800 }, { 40000, 32768 } } },
        { "a fixed step takes 800 whatever arrived", P::fixedStep, { { 5000, 800 }, { 100, 800 }, { 0, 800 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoudnessFixture f;
        f.pace (c.pace);
        for (const auto& step : c.steps)
        {
            // 40000 frames go in as four blocks of 10000; a step of 0 writes nothing and leaves
            // the counter alone.
            for (auto rest = step.written; rest > 0; rest -= 10000) // in blocks, as the audio thread writes
                f.feed.sine (1000.0, juce::jmin (rest, 10000), 0.5f);
            f.widget.audioTick();
            EXPECT_EQ (f.widget.framesTaken(), step.expected);
        }
    }
}

TEST (LoudnessWidget, ACounterGoingBackIsARestartThatTakesOneFramesWorth)
{
    // The engine's tap never counts back; the guard still holds when its count is set lower.
    LoudnessFixture f;
    // The first tick has no earlier count and takes 800 of these frames; the second takes its full
    // 4800, leaving the last seen count at 9600.
    f.feed.sine (1000.0, 4800, 0.5f);
    f.widget.audioTick();
    f.feed.sine (1000.0, 4800, 0.5f);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.framesTaken(), 4800);

    // 1000 is below the 9600 already seen, so a plain unsigned difference would be huge.
    f.feed.tap.totalFrames.store (1000);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.framesTaken(), 800);
    f.feed.sine (1000.0, 500, 0.5f);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.framesTaken(), 500); // counting from the lower value on
}

TEST (LoudnessWidget, ARateChangeClearsTheBlocksAndThePeakAndRedesignsTheFilters)
{
    LoudnessFixture f;
    f.pace (LookContext::FramePace::fixedStep);
    // Twelve ticks of 800 are 9600 frames, exactly two blocks of 4800.
    for (int i = 0; i < 12; ++i)
    {
        f.feed.sine (1000.0, 800, 0.9f);
        f.widget.audioTick();
    }
    EXPECT_EQ (f.widget.meter().blockCount(), 2);
    EXPECT_NEAR (f.widget.meter().samplePeak(), 0.9f, 1.0e-3f);

    // Half a hertz is no change; more is.
    f.feed.tap.setSampleRate (48000.4);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.meter().rate(), 48000.0);
    EXPECT_GT (f.widget.meter().blockCount(), 0);

    // The tick that notices the new rate also takes in 44100 / 60 = 735 frames. That is short of a
    // 4410-frame block, so the count still reads 0 after the clearing.
    f.feed.tap.setSampleRate (44100.0);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.meter().rate(), 44100.0);
    EXPECT_EQ (f.widget.meter().blockSize(), 4410);
    EXPECT_EQ (f.widget.meter().blockCount(), 0);
    EXPECT_EQ (f.widget.framesTaken(), 735);
    EXPECT_NEAR (f.widget.meter().leftShelf().b0, LoudnessMeter::shelfFor (44100.0).b0, 0.0);
}

TEST (LoudnessWidget, TheReadingAndItsUnitFollowTheModeAndUnknownModesAreMomentary)
{
    struct Case
    {
        int mode;
        const char* unit;
    };
    const Case cases[] { { 0, "LUFS-M" }, { 1, "LUFS-S" }, { 2, "RMS" }, { 3, "RMS" }, { 9, "LUFS-M" }, { -1, "LUFS-M" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (LoudnessWidget::unitOf (c.mode), c.unit);
    }
    LoudnessFixture f;
    f.pace (LookContext::FramePace::fixedStep);
    // 24000 frames make five blocks, enough to fill the four-block momentary window.
    for (int i = 0; i < 30; ++i)
    {
        f.feed.sine (1000.0, 800, 1.0f);
        f.widget.audioTick();
    }
    // Only the mode changes from here on, with no further tick: the meter already holds both
    // readings and the mode picks one.
    f.widget.mode = 9;
    EXPECT_NEAR (f.widget.value(), 0.0, 0.1);
    f.widget.mode = 2;
    EXPECT_NEAR (f.widget.value(), -3.01, 0.02);
}

TEST (LoudnessWidget, SettingsRoundTripWithoutLimits)
{
    TapFeeder feed;
    LoudnessWidget widget (feed.tap, GpuFx::global(), noCompare());
    juce::XmlElement saved ("Widget");
    saved.setAttribute ("mode", "7");
    saved.setAttribute ("showBg", "0");
    // An unknown mode is kept as read and written back unchanged; it is treated as momentary only
    // when a unit or value is asked for.
    widget.readSettings (saved);
    EXPECT_EQ (widget.mode, 7);
    EXPECT_FALSE (widget.backdrop.showBg);

    juce::XmlElement written ("Widget");
    widget.writeSettings (written);
    EXPECT_EQ (written.getStringAttribute ("mode"), "7");
    EXPECT_EQ (written.getStringAttribute ("showBg"), "0");
    EXPECT_EQ (written.getStringAttribute ("showGuides"), "1");

    // A missing attribute keeps the value; text that is no number reads as 0.
    widget.readSettings (juce::XmlElement ("Widget"));
    EXPECT_EQ (widget.mode, 7);
    juce::XmlElement odd ("Widget");
    odd.setAttribute ("mode", "inf");
    widget.readSettings (odd);
    EXPECT_EQ (widget.mode, 0);
}

TEST (LoudnessWidget, TicksAllocateNothingAfterWarmUp)
{
    LoudnessFixture f;
    f.feed.sine (1000.0, 32768, 0.5f);
    f.widget.audioTick();
    // A second round is needed because the first tick takes just 800 frames however many were
    // written. This one takes 32768, the most a tick can.
    f.feed.sine (1000.0, 32768, 0.5f);
    f.widget.audioTick(); // the scratch now holds the largest tick

    // Created after the warm-up, so the growth of the scratch is not counted.
    ScopedAllocationCount allocations;
    for (int tick = 0; tick < 300; ++tick)
    {
        // Advancing the counter directly keeps the feeder's own work out of the count. The ticks
        // vary from 800 to 1099 frames, all within the warmed-up size.
        f.feed.tap.totalFrames.fetch_add (800 + tick % 300);
        f.widget.audioTick();
    }
    EXPECT_EQ (allocations.count(), 0u);
}
