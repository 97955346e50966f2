/*
 * Drives a WaveformWidget with known signals and inspects the ring of columns it keeps per lane. A
 * tick reads one frame time of audio, turns the speed into a number of new columns, and stores a
 * minimum, a maximum and a colour for each at the write position. The helpers newestColumn and
 * newestColour count back from that position, so they are meaningful only after a tick that added
 * a column. Other tests work through the settings editor or XML and then check the fields or the
 * next tick.
 */
#include "AnalyserTestSupport.h"

#include "canvas/SettingsStack.h"
#include "look/ColorMaps.h"
#include "look/Theme.h"
#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"
#include "widgets/analysis/WaveformWidget.h"

#include <gtest/gtest.h>

namespace
{
struct Waveform
{
    explicit Waveform (int width = 200)
        : widget (feed.tap, cpu.board, noCompare())
    {
        widget.setSize (width, 80);
        parent.addChildComponent (widget);
    }

    /** Ticks with a fixed step or the measured frame time. */
    void pace (LookContext::FramePace p) { parent.context.setFramePace (p); }

    // The widget is declared last because it is built from cpu and feed; it is also destroyed
    // first, before its parent.
    CpuBoard cpu;
    TapFeeder feed;
    LookContextParent parent;
    WaveformWidget widget;
};

/** The i-th column from the newest back (0 the newest). */
std::pair<float, float> newestColumn (const WaveformWidget& w, int lane = 0, int back = 0)
{
    // The write position is the next slot to fill, so the newest column lies one before it. Adding
    // twice the width keeps the sum from going negative before the remainder: with 200 columns and
    // position 0, -1 + 400 = 399 gives slot 199.
    const auto ring = (size_t) ((w.writePosition() - 1 - back + 2 * w.columns()) % w.columns());
    return { w.lane (lane).minimums[ring], w.lane (lane).maximums[ring] };
}

juce::uint32 newestColour (const WaveformWidget& w, int lane = 0)
{
    return w.lane (lane).colours[(size_t) ((w.writePosition() - 1 + w.columns()) % w.columns())];
}
} // namespace

TEST (WaveformWidget, FramesAndColumnsPerTickFollowTheSpeedAndTheFrameTime)
{
    using P = LookContext::FramePace;
    struct Case
    {
        const char* what;
        P pace;
        double frameDt;
        float speed;
        int frames;
        std::vector<int> columnsPerTick;
    };
    // The frames are the 48 kHz rate times the step: 800 at 1/60 s, 400 at 1/120 s. Fractions of a
    // column carry over to the next tick: at speed 1.5 the first tick adds 1 and keeps 0.5, and
    // the second has 2.0 and adds 2. At 120 Hz each tick is worth half a column, so every second
    // one adds a column.
    const Case cases[] {
        { "speed 1 at 60 Hz", P::fixedStep, 1.0 / 60.0, 1.0f, 800, { 1, 1, 1, 1 } },
        { "speed 4", P::fixedStep, 1.0 / 60.0, 4.0f, 800, { 4, 4, 4 } },
        { "speed 1.5", P::fixedStep, 1.0 / 60.0, 1.5f, 800, { 1, 2, 1, 2 } },
        { "speed 0 freezes", P::fixedStep, 1.0 / 60.0, 0.0f, 800, { 0, 0, 0 } },
        { "speed 1 at 120 Hz", P::measured, 1.0 / 120.0, 1.0f, 400, { 0, 1, 0, 1 } },
        { "a fixed step ignores the display", P::fixedStep, 1.0 / 120.0, 1.0f, 800, { 1, 1 } },
        { "never more than the width", P::fixedStep, 1.0 / 60.0, 1000.0f, 800, { 200, 200 } },
        { "a negative speed adds nothing", P::fixedStep, 1.0 / 60.0, -3.0f, 800, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Has to be in place before the first tick, since the measured pace takes its step from
        // it.
        const ScopedFrameTime time (c.frameDt);
        Waveform f;
        f.pace (c.pace);
        f.widget.speed = c.speed;
        f.feed.sine (440.0, 8000);
        for (const auto expected : c.columnsPerTick)
        {
            const auto before = f.widget.writePosition();
            f.widget.audioTick();
            EXPECT_EQ (f.widget.framesRead(), c.frames);
            const auto moved = (f.widget.writePosition() - before + f.widget.columns()) % f.widget.columns();
            // Positions wrap, so 200 new columns on a width of 200 look like no movement; the
            // expected count is reduced in the same way.
            EXPECT_EQ (moved, expected % f.widget.columns());
        }
    }
}

TEST (WaveformWidget, EachColumnHoldsTheSmallestAndLargestOfItsShareOfTheFrames)
{
    Waveform f;
    f.widget.speed = 4.0f;
    f.widget.colorMode = WaveformWidget::kAccent;
    f.feed.ramp (-0.8f, 0.8f, 800); // left rises, right falls
    f.widget.audioTick();

    // Four columns of 200 frames; the ramp's value at frame i.
    const auto rampAt = [] (int i)
    { return -0.8f + 1.6f * (float) i / 799.0f; };
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        // Column 0 is the oldest of the four, so it is three back from the newest.
        const auto [lo, hi] = newestColumn (f.widget, 0, 3 - j);
        // The left ramp rises, so the first frame of a share is its smallest and the last its
        // largest. The second column runs from frame 200 to 399.
        EXPECT_FLOAT_EQ (lo, rampAt (200 * j));
        EXPECT_FLOAT_EQ (hi, rampAt (200 * j + 199));
    }

    // Side is half the difference of a ramp and its negation, the ramp itself; their mid is 0.
    f.widget.wfSource1 = WaveformWidget::kSide;
    f.widget.wfSource2 = WaveformWidget::kMid;
    // At speed 1 all 800 frames go into one column, which therefore spans the whole ramp.
    f.widget.speed = 1.0f;
    f.feed.ramp (0.0f, 0.8f, 800);
    f.widget.audioTick();
    EXPECT_FLOAT_EQ (newestColumn (f.widget, 0).first, 0.0f);
    EXPECT_FLOAT_EQ (newestColumn (f.widget, 0).second, 0.8f);
    EXPECT_FLOAT_EQ (newestColumn (f.widget, 1).first, 0.0f);
    EXPECT_FLOAT_EQ (newestColumn (f.widget, 1).second, 0.0f);

    // Beyond full scale: a column whose samples are all above 1 has the minimum 1.
    f.widget.wfSource1 = WaveformWidget::kLeft;
    f.feed.constant (1.5f, 800);
    f.widget.audioTick();
    EXPECT_EQ (newestColumn (f.widget).first, 1.0f);
    EXPECT_EQ (newestColumn (f.widget).second, 1.5f);
}

TEST (WaveformWidget, PeakColoursSpanTheMapFromMinus60ToFullScaleAndStartHigherInTheLightTheme)
{
    struct Case
    {
        Theme::Mode mode;
        float level;
        float mapPoint;
    };
    // In the dark theme the map point is (dB + 60) / 60, so -30 dB gives 0.5. In the light theme
    // the quiet end sits at 0.45 instead of 0, while full scale stays at 1. A level of 0 has no
    // logarithm and takes the quiet end as well.
    const Case cases[] {
        { Theme::Mode::dark, 1.0f, 1.0f },
        { Theme::Mode::dark, 0.001f, 0.0f }, // −60 dBFS
        { Theme::Mode::dark, 0.0f, 0.0f },
        { Theme::Mode::dark, std::pow (10.0f, -30.0f / 20.0f), 0.5f },
        { Theme::Mode::light, 0.001f, 0.45f },
        { Theme::Mode::light, 0.0f, 0.45f },
        { Theme::Mode::light, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + (c.mode == Theme::Mode::light ? " light" : " dark"));
        Waveform f;
        // The theme has to be set before the tick, because the colour is stored with the column
        // when that is written.
        f.parent.context.setTheme (Theme::make (c.mode, AccentPaint {}));
        f.widget.colorMode = 2; // Magma
        f.feed.constant (c.level, 800);
        f.widget.audioTick();
        // Mode 2 draws with map 1. Comparing hexadecimal text makes a failure show readable
        // colours.
        EXPECT_EQ (juce::String::toHexString (newestColour (f.widget)), juce::String::toHexString (ColorMaps::sample (1, c.mapPoint, LookContext::of (f.widget).theme())));
    }
}

TEST (WaveformWidget, MultiBandColoursSinesByBandAndAQuietSignalAtLeastHalfAsBright)
{
    struct Case
    {
        double hz;
        int dominant; // 0 red, 1 green, 2 blue
    };
    const Case cases[] { { 100.0, 0 }, { 1000.0, 1 }, { 8000.0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        Waveform f;
        // The filters and band levels need some ticks to settle on the sine before its colour is
        // judged.
        for (int tick = 0; tick < 30; ++tick)
        {
            f.feed.sine (c.hz, 800, 0.9f);
            f.widget.audioTick();
        }
        const juce::Colour loud (newestColour (f.widget));
        const int channels[] { loud.getRed(), loud.getGreen(), loud.getBlue() };
        // The strongest band is brought up to full brightness, and the others stay in proportion
        // below it.
        EXPECT_EQ (channels[c.dominant], 255) << loud.toDisplayString (false);
        for (int other = 0; other < 3; ++other)
            if (other != c.dominant)
                EXPECT_LT (channels[other], 160) << loud.toDisplayString (false);

        for (int tick = 0; tick < 30; ++tick)
        {
            // 0.01 is about -40 dB. Such a signal is dimmed, but its strongest channel keeps at
            // least half of 255.
            f.feed.sine (c.hz, 800, 0.01f);
            f.widget.audioTick();
        }
        const juce::Colour quiet (newestColour (f.widget));
        const int dim[] { quiet.getRed(), quiet.getGreen(), quiet.getBlue() };
        EXPECT_GE (dim[c.dominant], 127);
        EXPECT_LT (dim[c.dominant], 255);

        // Silence: the levels fall by a quarter per column until the columns are black.
        for (int tick = 0; tick < 400; ++tick)
        {
            f.feed.constant (0.0f, 800);
            f.widget.audioTick();
        }
        EXPECT_EQ (newestColour (f.widget), 0xFF000000u);
    }
}

TEST (WaveformWidget, ADeviceRateChangeRedesignsTheBandFilters)
{
    Waveform f;
    f.feed.sine (440.0, 800);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.lane (0).bands.designedRate(), 48000.0);
    EXPECT_EQ (f.widget.lane (1).bands.designedRate(), 48000.0);

    // A difference of 0.3 Hz counts as the same rate, so the filters keep their design.
    f.feed.tap.setSampleRate (48000.3);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.lane (0).bands.designedRate(), 48000.0);

    f.feed.tap.setSampleRate (96000.0);
    f.widget.audioTick();
    EXPECT_EQ (f.widget.lane (0).bands.designedRate(), 96000.0);
    EXPECT_EQ (f.widget.lane (1).bands.designedRate(), 96000.0);
    // The frames per tick follow the rate too: 96000 / 60 = 1600.
    EXPECT_EQ (f.widget.framesRead(), 1600);
}

TEST (WaveformWidget, ChoosingNoSecondChannelRemovesLaneTwoAndClearsLaneOne)
{
    Waveform f;
    f.widget.wfSource2 = WaveformWidget::kRight;
    f.feed.constant (0.5f, 800);
    for (int tick = 0; tick < 5; ++tick)
        f.widget.audioTick();
    // Makes sure there is something to clear; otherwise the zeros checked at the end would prove
    // nothing.
    ASSERT_EQ (newestColumn (f.widget).second, 0.5f);

    auto editor = f.widget.createSettingsEditor ({});
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    ASSERT_NE (stack, nullptr);
    // The third row of the editor holds the choice for the second channel.
    auto* channel2 = dynamic_cast<juce::ComboBox*> (stack->getRows()[2].control);
    ASSERT_NE (channel2, nullptr);
    EXPECT_EQ (channel2->getSelectedItemIndex(), 2);
    // The synchronous notification runs the change handler inside this call, so the results can be
    // checked at once without a message loop.
    channel2->setSelectedItemIndex (0, juce::sendNotificationSync);

    EXPECT_EQ (f.widget.wfSource2, WaveformWidget::kNone);
    // The ring starts again from slot 0, and its old columns are gone as well.
    EXPECT_EQ (f.widget.writePosition(), 0);
    for (const auto v : f.widget.lane (0).maximums)
        ASSERT_EQ (v, 0.0f);
}

TEST (WaveformWidget, TheEditorShowsOddStoredSourcesAndSpeedsAsThePartSays)
{
    struct Case
    {
        int source1, source2;
        float speed;
        int channel1, channel2, history;
    };
    // The first channel has no entry for none, so its index is the source minus one: 3 shows as 2.
    // The second has one, so its index is the source itself. Both are limited to their lists: 7
    // shows as 3, 9 as 4 and -2 as 0.
    const Case cases[] {
        { 7, 9, 1.0f, 3, 4, 2 }, // 7 draws mid and shows "Side"
        { 0, -2, 2.0f, 0, 0, 1 },
        { 3, 0, 4.2f, 2, 0, 0 },
        { 1, 0, 1.5f, 0, 0, 0 }, // 1.5 is no choice: "Off"
    };
    for (const auto& c : cases)
    {
        Waveform f;
        f.widget.wfSource1 = c.source1;
        f.widget.wfSource2 = c.source2;
        f.widget.speed = c.speed;
        auto editor = f.widget.createSettingsEditor ({});
        // Casting to a reference throws if the editor is of another type, so the test fails here
        // and not on a null pointer.
        const auto& rows = dynamic_cast<SettingsStack&> (*editor).getRows();
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (rows[1].control)->getSelectedItemIndex(), c.channel1);
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (rows[2].control)->getSelectedItemIndex(), c.channel2);
        EXPECT_EQ (dynamic_cast<juce::ComboBox*> (rows[4].control)->getSelectedItemIndex(), c.history);
    }
}

TEST (WaveformWidget, SettingsRoundTripAndANonFiniteSpeedKeepsTheCurrentOne)
{
    Waveform f;
    f.widget.speed = 1.5f;
    f.widget.colorMode = 4;
    f.widget.wfSource1 = 7;
    f.widget.wfSource2 = 2;
    f.widget.backdrop = { true, false };
    juce::XmlElement saved ("Widget");
    f.widget.writeSettings (saved);
    const char* order[] { "speed", "colorMode", "wfSource1", "wfSource2", "showBg", "showGuides" };
    // The order of the attributes is part of what is checked, not only their presence.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (saved.getAttributeName (i), order[i]);

    // A second widget shows that the values come from the XML and not from what was set before.
    Waveform r;
    r.widget.readSettings (saved);
    EXPECT_EQ (r.widget.speed, 1.5f);
    EXPECT_EQ (r.widget.colorMode, 4);
    EXPECT_EQ (r.widget.wfSource1, 7);
    EXPECT_EQ (r.widget.wfSource2, 2);
    EXPECT_FALSE (r.widget.backdrop.showGuides);

    // 1e300 is finite as a double but too large for a float, so it is refused like the infinities
    // and the speed stays at 1.5.
    for (const auto* text : { "nan", "inf", "-inf", "1e300" })
    {
        SCOPED_TRACE (text);
        juce::XmlElement odd ("Widget");
        odd.setAttribute ("speed", text);
        r.widget.readSettings (odd);
        EXPECT_EQ (r.widget.speed, 1.5f);
    }
    juce::XmlElement huge ("Widget");
    // 1e30 still fits a float, so it is accepted; the tick then limits the new columns to the
    // width.
    huge.setAttribute ("speed", "1e30");
    r.widget.readSettings (huge);
    r.feed.constant (0.5f, 800);
    r.widget.audioTick();
    EXPECT_EQ (r.widget.writePosition(), 0); // a whole width went by: every column is new
    // Position 0 is also where the ring began, so only the filled columns prove that the tick
    // wrote all of them.
    for (const auto v : r.widget.lane (0).maximums)
        ASSERT_EQ (v, 0.5f);
}

TEST (WaveformWidget, TheColourThemePutsZeroOnTheAccentAndShiftsTheMaps)
{
    Waveform f;
    f.widget.setColorTheme (0);
    EXPECT_EQ (f.widget.colorMode, WaveformWidget::kAccent);
    // Zero is taken by the accent, so map n becomes mode n + 1.
    f.widget.setColorTheme (1);
    EXPECT_EQ (f.widget.colorMode, 2);
}

TEST (WaveformWidget, TicksAllocateNothingAfterWarmUp)
{
    for (const auto mode : { WaveformWidget::kAccent, WaveformWidget::kMultiBand, 3 })
    {
        SCOPED_TRACE (mode);
        Waveform f;
        f.widget.colorMode = mode;
        // A second source keeps both lanes busy while allocations are counted.
        f.widget.wfSource2 = WaveformWidget::kSide;
        f.widget.speed = 4.0f;
        f.feed.sine (440.0, 32768);
        f.widget.audioTick();

        ScopedAllocationCount allocations;
        // Four columns per tick make 2400 in all, which is 12 times round the ring of 200, so
        // wrapping is covered too.
        for (int tick = 0; tick < 600; ++tick)
            f.widget.audioTick();
        EXPECT_EQ (allocations.count(), 0u);
    }
}
