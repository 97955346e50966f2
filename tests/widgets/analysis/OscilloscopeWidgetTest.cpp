/*
 * Feeds synthetic audio into a tap, ticks an oscilloscope widget and checks the samples, trace
 * position and colours it derives. A tick works out the window from the time setting and the tap's
 * sample rate, takes two windows of the newest mid signal, and picks where the shown trace begins:
 * at a rising crossing if the trigger finds one, else at the newest window. Audio must therefore
 * be written before the tick whose results are read. Other tests cover settings, the editor and
 * allocation during ticks.
 */
#include "AnalyserTestSupport.h"

#include "canvas/SettingsStack.h"
#include "look/ColorMaps.h"
#include "support/AllocationCounter.h"
#include "support/CapturedLog.h"
#include "widgets/analysis/OscilloscopeWidget.h"

#include <gtest/gtest.h>

namespace
{
// A widget with its own tap, so tests do not share audio or settings. The size is set here because
// a new component has none.
struct Scope
{
    explicit Scope (GpuFx::Switchboard& board, MeterCompare& compare = noCompare())
        : widget (feed.tap, board, compare)
    {
        widget.setSize (300, 120);
    }

    Scope()
        : Scope (cpu.board)
    {
    }

    /** The absolute frame number of the first shown sample. */
    juce::int64 shownFrame() const
    {
        // The last mid sample is the newest frame in the tap, so the buffer begins n frames before
        // the total. With 4800 frames written, 1920 samples and a start of 500, the trace begins
        // at frame 4800 - 1920 + 500 = 3380. This holds only while nothing has been written since
        // the last tick.
        const auto n = (juce::int64) widget.midSamples().size();
        return feed.tap.totalFrames.load() - n + widget.shown().start;
    }

    // The widget is built from the feed's tap, so it must be declared after the feed; it is then
    // also destroyed first.
    CpuBoard cpu;
    TapFeeder feed;
    OscilloscopeWidget widget;
};

/** The mean colour of the newest quarter of the sample colours. */
juce::Colour newestColour (const OscilloscopeWidget& w)
{
    const auto& c = w.sampleColours();
    double r = 0, g = 0, b = 0;
    // Older colours may date from before the band filters settled, so they are left out: of 1920
    // colours, those from 1440 on are averaged.
    const auto from = c.size() * 3 / 4;
    for (auto i = from; i < c.size(); ++i)
    {
        const juce::Colour colour (c[i]);
        r += colour.getRed();
        g += colour.getGreen();
        b += colour.getBlue();
    }
    const auto n = (double) (c.size() - from);
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}
} // namespace

TEST (OscilloscopeWidget, TheWindowIsTheTimeAtTheRateLimitedBeforeItBecomesAnInt)
{
    struct Case
    {
        double ms, rate;
        int frames;
    };
    // 20 ms at 48000 Hz is 960 frames. 1 ms would be 48 and is raised to 64; 500 ms would be 24000
    // and is cut to 16384. The limit has to apply while the value is still a double, because
    // converting 1.0e30 ms or NaN straight to an int is undefined.
    const Case cases[] {
        { 20, 48000, 960 },
        { 20, 44100, 882 },
        { 1, 48000, 64 },
        { 500, 48000, 16384 },
        { 1.0e30, 48000, 16384 },
        { -5, 48000, 64 },
        { std::nan (""), 48000, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OscilloscopeWidget::windowFrames (c.ms, c.rate), c.frames) << c.ms << " ms at " << c.rate;
}

TEST (OscilloscopeWidget, ATickReadsTwoWindowsOfTheNewestMid)
{
    Scope s;
    s.feed.ramp (-1.0f, 1.0f, 5000);
    s.widget.audioTick();
    EXPECT_EQ (s.widget.window(), 960);
    ASSERT_EQ (s.widget.midSamples().size(), 1920u);
    EXPECT_FLOAT_EQ (s.widget.midSamples().back(), 0.0f); // mid of the ramp and its negation

    // 10 ms at 44100 Hz is 441 frames, and two windows make 882. The next tick takes up the new
    // rate and time without any new audio.
    s.feed.tap.setSampleRate (44100.0);
    s.widget.timeMs = 10.0f;
    s.widget.audioTick();
    EXPECT_EQ (s.widget.midSamples().size(), 882u);
}

TEST (OscilloscopeWidget, ATriggeredSineStandsStillAcrossTicks)
{
    // The slowest tone has a period of 800 frames, shorter than the 960-frame window, so a rising
    // crossing can be found at every one of these frequencies.
    for (const auto hz : { 60.0, 100.0, 440.0, 1000.0, 3000.0 })
    {
        SCOPED_TRACE (hz);
        Scope s;
        const auto period = 48000.0 / hz;
        juce::int64 first = -1;
        // Fills more than the two windows of 1920 frames, so the first tick already sees nothing
        // but the tone. The test relies on later blocks continuing the phase of this one.
        s.feed.sine (hz, 4000);
        for (int tick = 0; tick < 12; ++tick)
        {
            s.feed.sine (hz, 800 + 37 * tick); // blocks that are no multiple of the period
            s.widget.audioTick();
            const auto shown = s.widget.shown();
            const auto& mid = s.widget.midSamples();
            // A start above 0 guarantees that the sample before it exists, which the next check
            // reads.
            ASSERT_GT (shown.start, 0);
            // Together these two checks define a rising crossing: a sample at or below zero,
            // followed by one above it.
            EXPECT_LE (mid[(size_t) shown.start - 1], 0.0f);
            EXPECT_GT (mid[(size_t) shown.start], 0.0f);

            // The trace starts at the same phase every tick: its crossings lie whole periods apart.
            const auto frame = s.shownFrame();
            if (first < 0)
                first = frame;
            const auto periods = (double) (frame - first) / period;
            // A crossing usually falls between two samples, hence the tolerance of one frame. At
            // 440 Hz the period is about 109.09 frames, so ten periods are 1090.9 and a distance
            // of 1091 frames passes.
            EXPECT_NEAR ((double) (frame - first), std::round (periods) * period, 1.0) << "tick " << tick;
        }
    }
}

TEST (OscilloscopeWidget, WithoutARisingCrossingTheNewestWindowIsShown)
{
    struct Case
    {
        const char* what;
        float value;
        bool trigger;
    };
    // The constant 0.3 has no crossing either, so this row alone does not prove that the switch is
    // obeyed; the sine at the end of the test does.
    const Case cases[] { { "silence", 0.0f, true }, { "all negative", -0.4f, true }, { "trigger off", 0.3f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scope s;
        s.widget.trigger = c.trigger;
        s.feed.constant (c.value, 4000);
        s.widget.audioTick();
        const auto n = (int) s.widget.midSamples().size();
        // The newest window is the second half of the buffer: 1920 - 960 = 960.
        EXPECT_EQ (s.widget.shown().start, n - s.widget.window());
        EXPECT_EQ (s.widget.shown().count, s.widget.window());
    }

    // Negative pulses between stretches of digital silence: a step up to 0 is no rising crossing.
    {
        Scope s;
        s.feed.block (4000, [] (int i)
                      { const auto v = (i / 100) % 2 == 0 ? -0.5f : 0.0f; return std::pair { v, v }; });
        s.widget.audioTick();
        EXPECT_EQ (s.widget.shown().start, 960);
    }

    // With the trigger off a sine is not aligned: the newest window shows too.
    Scope s;
    s.widget.trigger = false;
    s.feed.sine (440.0, 4000);
    s.widget.audioTick();
    EXPECT_EQ (s.widget.shown().start, 960);
}

TEST (OscilloscopeWidget, MultiBandColoursSinesByTheirBandAndSettledSilenceOpaqueBlack)
{
    struct Case
    {
        double hz;
        int dominant; // 0 red, 1 green, 2 blue
    };
    const Case cases[] { { 100.0, 0 }, { 1000.0, 1 }, { 6000.0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        Scope s;
        s.widget.colorMode = OscilloscopeWidget::kMultiBand;
        // Eight ticks of 800 frames give the band filters time to settle on the tone before the
        // colour is judged.
        for (int tick = 0; tick < 8; ++tick)
        {
            s.feed.sine (c.hz, 800);
            s.widget.audioTick();
        }
        ASSERT_EQ (s.widget.sampleColours().size(), s.widget.midSamples().size());
        const auto colour = newestColour (s.widget);
        // In the same order as the dominant index, so the case can pick its channel directly.
        const int channels[] { colour.getRed(), colour.getGreen(), colour.getBlue() };
        for (int other = 0; other < 3; ++other)
            if (other != c.dominant)
                EXPECT_GT (channels[c.dominant], channels[other] + 60) << colour.toDisplayString (false);

        // 9600 frames of silence push the tone out of the 1920-frame buffer and let the filters
        // ring out. The colour must then be exactly black with full alpha, not transparent.
        for (int tick = 0; tick < 12; ++tick)
        {
            s.feed.constant (0.0f, 800);
            s.widget.audioTick();
        }
        for (const auto argb : s.widget.sampleColours())
            ASSERT_EQ (argb, 0xFF000000u);
    }
}

TEST (OscilloscopeWidget, TheBandFiltersAreRedesignedOnlyWhenTheRateMovesMoreThanHalfAHertz)
{
    Scope s;
    s.widget.colorMode = OscilloscopeWidget::kMultiBand;
    s.feed.sine (440.0, 4000);
    s.widget.audioTick();
    EXPECT_EQ (s.widget.bands().designedRate(), 48000.0);

    // 0.4 Hz away from the designed rate is within the half hertz allowed, so the filters keep
    // their design for 48000 Hz.
    s.feed.tap.setSampleRate (48000.4);
    s.widget.audioTick();
    EXPECT_EQ (s.widget.bands().designedRate(), 48000.0);

    s.feed.tap.setSampleRate (44100.0);
    s.widget.audioTick();
    EXPECT_EQ (s.widget.bands().designedRate(), 44100.0);
}

TEST (OscilloscopeWidget, TheColourThemePutsZeroOnTheAccentAndShiftsTheMaps)
{
    Scope s;
    // Starts on another mode, so that the change to the accent colour can be seen.
    s.widget.colorMode = OscilloscopeWidget::kMultiBand;
    s.widget.setColorTheme (0);
    EXPECT_EQ (s.widget.colorMode, OscilloscopeWidget::kAccent);
    s.widget.setColorTheme (1);
    EXPECT_EQ (s.widget.colorMode, 2); // Magma: map index colorMode - 1
}

TEST (OscilloscopeWidget, SettingsRoundTripAndReadWithoutLimitsButNeverNonFinite)
{
    Scope s;
    s.widget.timeMs = 30.0f;
    s.widget.trigger = false;
    s.widget.colorMode = 4;
    // The two flags differ, so swapping them on writing or reading would be noticed.
    s.widget.backdrop = { false, true };
    juce::XmlElement saved ("Widget");
    s.widget.writeSettings (saved);
    // Pins the order of writing as well as the name: the time comes first.
    EXPECT_EQ (saved.getAttributeName (0), "timeMs");
    EXPECT_EQ (saved.getStringAttribute ("trigger"), "0");

    Scope r;
    r.widget.readSettings (saved);
    EXPECT_EQ (r.widget.timeMs, 30.0f);
    EXPECT_FALSE (r.widget.trigger);
    EXPECT_EQ (r.widget.colorMode, 4);
    EXPECT_FALSE (r.widget.backdrop.showBg);
    EXPECT_TRUE (r.widget.backdrop.showGuides);

    struct Case
    {
        const char* text;
        float timeMs;
    };
    // "1e300" is a finite double but overflows a float to infinity, so it is refused like "nan"
    // and "inf" and the old time stays. "1e30" fits in a float and is kept as it is; the tick, not
    // the reading, limits the window.
    const Case cases[] { { "nan", 30.0f }, { "inf", 30.0f }, { "1e300", 30.0f }, { "1e30", 1.0e30f }, { "0.5", 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Puts a known time back before each read, so a refused value can be told from one left by
        // the previous case.
        r.widget.timeMs = 30.0f;
        juce::XmlElement odd ("Widget");
        odd.setAttribute ("timeMs", c.text);
        r.widget.readSettings (odd);
        EXPECT_EQ (r.widget.timeMs, c.timeMs);
        r.feed.sine (440.0, 100);
        r.widget.audioTick();
        EXPECT_GE (r.widget.window(), OscilloscopeWidget::kMinWindow);
        EXPECT_LE (r.widget.window(), OscilloscopeWidget::kMaxWindow);
    }
}

TEST (OscilloscopeWidget, TheEditorListsTheWindowsAndShowsAnOddStoredTimeAsTheFirst)
{
    struct Case
    {
        float timeMs;
        int selected;
    };
    // 100.7 still finds an item despite its fraction, while 30 and 1.0e30 match none and fall back
    // to item 0.
    const Case cases[] { { 20.0f, 2 }, { 100.7f, 4 }, { 30.0f, 0 }, { 1.0e30f, 0 } };
    for (const auto& c : cases)
    {
        Scope s;
        s.widget.timeMs = c.timeMs;
        auto editor = s.widget.createSettingsEditor ({});
        auto* stack = dynamic_cast<SettingsStack*> (editor.get());
        ASSERT_NE (stack, nullptr);
        const auto& rows = stack->getRows();
        // The second row holds the time window; the cast gives null if its control is not a combo
        // box, and the assertion stops there.
        auto* window = dynamic_cast<juce::ComboBox*> (rows[1].control);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getSelectedItemIndex(), c.selected) << c.timeMs;
        EXPECT_EQ (s.widget.timeMs, c.timeMs); // showing the editor changes nothing
    }
}

TEST (OscilloscopeWidget, TicksAllocateNothingAfterWarmUp)
{
    // The accent, the band colours and a colour map are run separately, as each may need buffers
    // of its own.
    for (const auto mode : { OscilloscopeWidget::kAccent, OscilloscopeWidget::kMultiBand, 3 })
    {
        SCOPED_TRACE (mode);
        Scope s;
        s.widget.colorMode = mode;
        // 32768 frames are twice the longest window of 16384, so there is enough audio for two
        // windows at any time setting.
        s.feed.sine (440.0, 32768);
        s.widget.audioTick();

        // Counting starts after the first tick, which may grow the buffers. The loop writes no
        // audio, so the count covers the widget's ticks and not the feeder.
        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 600; ++tick)
            s.widget.audioTick();
        EXPECT_EQ (allocations.count(), 0u);
    }
}
