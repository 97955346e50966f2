/*
 * Drives the spectrum widget through its public surface: synthetic audio goes into a tap, two
 * hand-advanced clocks supply the time, and a tick makes the widget analyse and update its curves.
 * The results are then read back from the widget's spectrum, highlight, stored attributes and
 * editor controls. Nothing waits on real time, so falls, pauses and rest are worked out as exact
 * numbers. The order of calls matters throughout: samples, width or settings are changed first,
 * and a tick then lets the widget act on them. Painting is exercised only to show that it copes
 * with whatever was read, as no pixels are compared.
 */
#include "AnalyserTestSupport.h"

#include "EditorRows.h"
#include "canvas/SettingsStack.h"
#include "look/WidgetPaint.h"
#include "support/AllocationCounter.h"
#include "widgets/analysis/SpectrumWidget.h"

#include <gtest/gtest.h>

namespace
{
/** A spectrum over its own tap with both clocks in the test's hands. */
struct Spectrum
{
    explicit Spectrum (int width = 300)
        : widget (feed.tap, cpu.board, noCompare(), clocks())
    {
        widget.setSize (width, 150);
    }

    // The lambdas read the fixture's fields through this at each call, so a test can move one
    // clock and leave the other. A Spectrum must therefore stay at its address while a widget
    // holds its clocks.
    SpectrumWidget::Clocks clocks()
    {
        return { [this]
                 { return hiResMs; },
                 [this]
                 { return millis; } };
    }

    /** Advances both clocks by a sixtieth of a second and ticks. */
    void tick (double ms = 1000.0 / 60.0)
    {
        // The two clocks drift slightly apart: a default tick adds 16.67 ms here but a rounded 17
        // ms to millis, so three ticks give 50 ms against 51 ms.
        hiResMs += ms;
        millis += (juce::uint32) std::lround (ms);
        widget.audioTick();
    }

    CpuBoard cpu;
    TapFeeder feed;
    double hiResMs = 5000.0;
    juce::uint32 millis = 5000;
    // Declared last because its initialiser uses cpu, feed and both clock fields, and members are
    // built in declaration order. It is also destroyed first, while those are still alive.
    SpectrumWidget widget;
};

// Compares exactly, so a level that is merely close to the floor counts as still falling. An empty
// vector counts as being at the floor.
bool allAtFloor (const std::vector<float>& levels)
{
    return std::all_of (levels.begin(), levels.end(), [] (float v)
                        { return v == SpectrumAnalyzer::kFloorDb; });
}

} // namespace

TEST (SpectrumWidget, TheAutomaticOrderFollowsTheWidthAcross451PxAndASwitchRestartsTheDisplay)
{
    Spectrum s (300);
    s.feed.sine (1000.0, 16384, 0.9f);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().size, 2048);
    EXPECT_FALSE (allAtFloor (s.widget.spectrum().fallDb));

    // 16384 zeros push the sine out of even the 4096-point window used below. From here on,
    // anything above the floor is left over from the falling curve and not from new input.
    s.feed.constant (0.0f, 16384);
    s.widget.setSize (450, 150);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().size, 2048);
    EXPECT_FALSE (allAtFloor (s.widget.spectrum().fallDb)); // falling, not restarted

    s.widget.setSize (451, 150);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().size, 4096);
    // With only silence to analyse, a restarted display has nothing to lift it, so both curves sit
    // exactly on the floor. Had the old curve been carried over, it would still be falling, as it
    // was at 450 px.
    EXPECT_TRUE (allAtFloor (s.widget.spectrum().fallDb));
    EXPECT_TRUE (allAtFloor (s.widget.spectrum().peakDb));

    s.widget.setSize (450, 150);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().size, 2048);
}

TEST (SpectrumWidget, AChosenSizeIgnoresTheWidthUntilAutoIsChosenAgain)
{
    Spectrum s (300);
    auto editor = s.widget.createSettingsEditor ({});
    auto& size = editorControl<juce::ComboBox> (editorStack (editor), "FFT size");
    EXPECT_EQ (size.getSelectedItemIndex(), 0);                // Auto
    // A fixed choice takes effect inside the notification, with no tick needed, whereas the return
    // to Auto below is resolved by the next tick. The notification must be synchronous for the
    // checks that follow at once.
    size.setSelectedItemIndex (4, juce::sendNotificationSync); // "8192"
    EXPECT_FALSE (s.widget.autoFFT);
    EXPECT_EQ (s.widget.spectrum().size, 8192);

    for (const auto width : { 200, 451, 900 })
    {
        s.widget.setSize (width, 150);
        s.tick();
        EXPECT_EQ (s.widget.spectrum().size, 8192) << width;
    }

    size.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (s.widget.spectrum().size, 8192); // until the next tick
    s.tick();
    // The loop left the width at 900, which is past 451, so Auto resolves to 4096.
    EXPECT_EQ (s.widget.spectrum().size, 4096);
}

TEST (SpectrumWidget, AnAutomaticSizeIsStoredAsTheChoiceWhateverTheWidthResolvedItTo)
{
    // Layouts saved before held the order the width had resolved "Auto" to: they load as before,
    // and the element saved stays the same at any width.
    Spectrum s (300);
    juce::XmlElement saved ("Widget");
    saved.setAttribute ("autoFFT", 1);
    saved.setAttribute ("fftOrder", 12);
    s.widget.readSettings (saved);
    // Writes into a fresh element each time, so the text shows only what this save produced: the
    // auto flag, then the chosen order. "1 12" means Auto with order 12 kept as the choice.
    const auto stored = [&s]
    {
        juce::XmlElement element ("Widget");
        s.widget.writeSettings (element);
        return element.getStringAttribute ("autoFFT") + " " + element.getStringAttribute ("fftOrder");
    };

    for (const auto width : { 300, 900, 300 })
    {
        s.widget.setSize (width, 150);
        s.tick();
        // At 300 px the order in use is 11 while the stored one stays 12. This is why the order in
        // use and the chosen order must be kept apart.
        EXPECT_EQ (s.widget.spectrum().order, width >= SpectrumWidget::kAutoWidePx ? 12 : 11) << width;
        EXPECT_EQ (stored(), "1 12") << width;
    }

    auto editor = s.widget.createSettingsEditor ({});
    auto& size = editorControl<juce::ComboBox> (editorStack (editor), "FFT size");
    size.setSelectedItemIndex (1, juce::sendNotificationSync); // "1024"
    EXPECT_EQ (stored(), "0 10");
    size.setSelectedItemIndex (0, juce::sendNotificationSync); // "Auto" again
    s.widget.setSize (900, 150);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().order, 12);
    // Order 12 is in use at 900 px, yet 10 is stored, left from the 1024 choice (2 to the power
    // 10).
    EXPECT_EQ (stored(), "1 10") << "the last size chosen waits for the next fixed choice";
}

TEST (SpectrumWidget, ALayoutsOrderOf14Gives16384PointsAndTheEditorShows1024)
{
    Spectrum s;
    juce::XmlElement element ("Widget");
    element.setAttribute ("autoFFT", 0);
    element.setAttribute ("fftOrder", 14);
    s.widget.readSettings (element);
    EXPECT_EQ (s.widget.spectrum().size, 16384);
    s.tick();
    EXPECT_EQ (s.widget.spectrum().size, 16384);

    auto editor = s.widget.createSettingsEditor ({});
    // Index 1 is the "1024" entry, shown here although order 14 is in force. That fallback must
    // stay in the control: writing it back would cut the transform from 16384 points to 1024 just
    // by opening the editor.
    EXPECT_EQ (editorControl<juce::ComboBox> (editorStack (editor), "FFT size").getSelectedItemIndex(), 1);
    EXPECT_EQ (s.widget.spectrum().size, 16384); // showing the editor changes nothing
}

TEST (SpectrumWidget, StoredValuesAreReadClampedAndNonFiniteDecimalsKeepTheCurrentValue)
{
    struct Case
    {
        const char* key;
        const char* text;
        std::function<void (const SpectrumWidget&)> check;
    };
    // Two outcomes are told apart: finite numbers out of range are pulled to a limit where the key
    // has one, while nan and infinities leave the present value. So "-inf" for the fall rate gives
    // 2.4 and not the lower limit of 0.01. Slope 40 and scale 9 come through unchanged, so later
    // code must accept them.
    const Case cases[] {
        { "spectrumFall", "0", [] (const SpectrumWidget& w)
          {
              EXPECT_FLOAT_EQ (w.spectrum().fallRate, 0.01f);
              // The peaks fall at 0.42 of the curve's rate: 0.42 x 0.01 = 0.0042.
              EXPECT_FLOAT_EQ (w.spectrum().peakFallRate, 0.0042f);
          } },
        { "spectrumFall", "nan", [] (const SpectrumWidget& w)
          { EXPECT_FLOAT_EQ (w.spectrum().fallRate, 2.4f); } },
        { "spectrumFall", "-inf", [] (const SpectrumWidget& w)
          { EXPECT_FLOAT_EQ (w.spectrum().fallRate, 2.4f); } },
        { "spectrumSlope", "nan", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.spectrumSlope, 1.5f); } },
        { "spectrumSlope", "40", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.spectrumSlope, 40.0f); } },
        { "highlight", "7", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.highlight.mode, HighlightMap::contrast); } },
        { "highlightAmount", "-1", [] (const SpectrumWidget& w)
          {
              EXPECT_EQ (w.highlight.amount, 0.0f);
              EXPECT_FALSE (w.highlight.isOn());
          } },
        { "highlightAmount", "inf", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.highlight.amount, 0.7f); } },
        { "fftOrder", "3", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.chosenOrder, 10); } },
        { "scale", "9", [] (const SpectrumWidget& w)
          { EXPECT_EQ (w.scale, 9); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + "=" + c.text);
        Spectrum s;
        // Set before reading, so the "nan" case has a known value to keep.
        s.widget.spectrumSlope = 1.5f;
        juce::XmlElement element ("Widget");
        element.setAttribute (c.key, c.text);
        s.widget.readSettings (element);
        c.check (s.widget);
        s.feed.sine (440.0, 4096);
        s.tick();
        s.widget.setSize (300, 150);
        analyserImage (s.widget); // paints whatever was read
    }
}

TEST (SpectrumWidget, TheSmoothingSliderShowsTheFallRateAndSetsBothRates)
{
    Spectrum s;
    juce::XmlElement element ("Widget");
    element.setAttribute ("spectrumFall", 0.0);
    s.widget.readSettings (element);
    auto editor = s.widget.createSettingsEditor ({});
    auto& stack = editorStack (editor);
    auto& smoothing = editorControl<juce::Slider> (stack, "Smoothing");
    // The stored 0 was raised to 0.01 on reading. More smoothing means a slower fall, so this rate
    // shows as the slider's top end.
    EXPECT_DOUBLE_EQ (smoothing.getValue(), 1.0);
    EXPECT_EQ (stack.getRows()[(size_t) editorRowNamed (stack, "Smoothing")].valueBox, nullptr); // no formatter, no box

    // The scale runs backwards: 0 gives the fastest fall, 4.0, and 0.5 gives 2.2. The peak rate
    // follows at 0.42 x 4.0 = 1.68, so both rates have to be set together.
    smoothing.setValue (0.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (s.widget.spectrum().fallRate, 4.0f);
    EXPECT_FLOAT_EQ (s.widget.spectrum().peakFallRate, 1.68f);
    smoothing.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (s.widget.spectrum().fallRate, 2.2f);
}

TEST (SpectrumWidget, TheAmountRowIsGreyedWhileTheHighlightIsOff)
{
    Spectrum s;
    bool changed = false;
    auto editor = s.widget.createSettingsEditor ([&]
                                                 { changed = true; });
    auto& stack = editorStack (editor);
    // Taken once and reused after the combo box changes, so switching the highlight must update
    // this row in place and not rebuild the rows.
    const auto& amountRow = stack.getRows()[(size_t) editorRowNamed (stack, "Amount")];
    EXPECT_FALSE (amountRow.control->isEnabled());
    EXPECT_NEAR (amountRow.control->getAlpha(), 0.45f, 0.005f); // kept as a byte
    EXPECT_NEAR (amountRow.label->getAlpha(), 0.45f, 0.005f);

    editorControl<juce::ComboBox> (stack, "Highlight").setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (s.widget.highlight.mode, HighlightMap::level);
    EXPECT_TRUE (changed);
    EXPECT_TRUE (amountRow.control->isEnabled());
    EXPECT_FLOAT_EQ (amountRow.control->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (amountRow.label->getAlpha(), 1.0f);

    editorControl<juce::ComboBox> (stack, "Highlight").setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FALSE (amountRow.control->isEnabled());
}

TEST (SpectrumWidget, TheFirstTickCountsASixtiethOfASecondWhateverTheClockSays)
{
    Spectrum s;
    s.hiResMs = 123456789.0; // a first interval that would count as 0.1 s
    auto& curve = s.widget.spectrum().fallDb;
    // Lifts the whole curve to 0 dB by hand, and the silence fed next cannot raise it, so each
    // tick's drop can be read directly from one bin.
    curve.assign (curve.size(), 0.0f);
    s.feed.constant (0.0f, 4096);
    // Calls audioTick directly because the fixture's tick would also advance the clocks.
    s.widget.audioTick();
    EXPECT_FLOAT_EQ (curve[100], -2.4f);

    s.hiResMs += 2000.0; // a pause counts as 0.1 s
    s.widget.audioTick();
    // The fall rate is per sixtieth of a second, and 0.1 s holds six of them: 6 x 2.4 = 14.4 dB.
    // Uncapped, the 2 s pause would have dropped the curve by 288 dB, floor aside.
    EXPECT_FLOAT_EQ (curve[100], -2.4f - 14.4f);
}

TEST (SpectrumWidget, TheHighlightReadsItsOwnClockAndIsEmptiedWhileOff)
{
    Spectrum s;
    s.widget.highlight.setMode (HighlightMap::level);
    s.feed.sine (1000.0, 4096, 0.9f);
    s.tick();
    // One value for each of the 1024 bins, half of the 2048 points used at 300 px.
    EXPECT_EQ (s.widget.highlight.values.size(), 1024u);
    EXPECT_EQ (s.widget.highlight.lastMs, s.millis);

    s.millis += 600; // the high-resolution clock moves as usual: only the highlight sees a gap
    s.tick();
    // The highlight sees 617 ms, the 600 added plus the tick's own 17, and drops its baseline. The
    // next tick, 17 ms later, makes it valid again.
    EXPECT_FALSE (s.widget.highlight.baselineValid);
    s.tick();
    EXPECT_TRUE (s.widget.highlight.baselineValid);

    // An amount of zero turns the highlight off even though its mode is still level.
    s.widget.highlight.setAmount (0.0f);
    s.tick();
    EXPECT_TRUE (s.widget.highlight.values.empty());
}

TEST (SpectrumWidget, TheColourThemeSetsTheMap)
{
    Spectrum s;
    for (const auto m : { 0, 1, 5 })
    {
        s.widget.setColorTheme (m);
        EXPECT_EQ (s.widget.colorMap, m);
    }
}

TEST (SpectrumWidget, TicksAllocateNothingAfterWarmUpAtAFixedWidth)
{
    for (const auto mode : { HighlightMap::off, HighlightMap::level, HighlightMap::contrast })
    {
        SCOPED_TRACE (mode);
        Spectrum s (600);
        s.widget.highlight.setMode (mode);
        s.feed.sine (440.0, 32768);
        s.tick();

        // Counting starts here, after the widget is built, the audio is fed and one tick has run.
        // Feeding or resizing inside the loop would no longer measure the tick alone.
        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 120; ++tick)
            s.tick();
        EXPECT_EQ (allocations.count(), 0u);
    }
}

TEST (SpectrumWidget, MutatedLayoutAttributesReadAsSafeValuesThatTickAndPaint)
{
    // Whatever a hand-edited layout holds, the widget reads values it can work with: bounded
    // rounds of random texts over its keys, each followed by a tick and a paint at both paths.
    const char* const keys[] { "autoFFT", "fftOrder", "scale", "spectrumShape", "showNote", "spectrumPeakHold", "spectrumSlope", "spectrumFall", "colorMap", "highlight", "highlightAmount", "showBg", "showGuides" };
    // Includes numbers just past a type's range: 1e39 is finite as a double but too large for a
    // float, and 2147483648 is one more than a 32-bit int holds.
    const char* const texts[] { "", "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "2147483648", "-2147483649", "0", "-1", "1", "2", "3", "14", "99", "0.5", "-0.0", "abc", "7x", " 12", "1e-45", "\xE2\x88\x9E" };
    // The fixed seed repeats the same sequence of layouts on each run, so a failing round can be
    // reproduced.
    juce::Random random (54);
    SoftwareBoard device;
    Spectrum s (300);
    // Shares the tap and clocks of s but paints through another board. Being declared after device
    // and s, it is destroyed before them.
    SpectrumWidget onDevice (s.feed.tap, device.board, noCompare(), s.clocks());
    onDevice.setSize (300, 120);
    for (int round = 0; round < 120; ++round)
    {
        juce::XmlElement element ("Widget");
        // Setting a key again replaces its text, so an element holds one to four attributes. The
        // widgets live through all the rounds, so a value that is not replaced carries over into
        // later ones.
        for (int i = 0; i < 4; ++i)
            element.setAttribute (keys[random.nextInt ((int) std::size (keys))], texts[random.nextInt ((int) std::size (texts))]);
        SCOPED_TRACE (element.toString (juce::XmlElement::TextFormat().singleLine()));
        for (auto* w : { &s.widget, &onDevice })
        {
            w->readSettings (element);
            const auto& a = w->spectrum();
            ASSERT_TRUE (a.order >= 10 && a.order <= 14);
            ASSERT_TRUE (w->chosenOrder >= 10 && w->chosenOrder <= 14);
            ASSERT_TRUE (std::isfinite (a.fallRate) && a.fallRate >= 0.01f);
            ASSERT_TRUE (std::isfinite (w->spectrumSlope));
            ASSERT_TRUE (w->highlight.mode >= 0 && w->highlight.mode <= 2);
            ASSERT_TRUE (w->highlight.amount >= 0.0f && w->highlight.amount <= 1.0f);
        }
        s.feed.sine (440.0 + round, 2048, 0.5f);
        s.tick();
        // The clocks were already moved by s.tick, so this widget ticks at the same moment without
        // advancing them twice.
        onDevice.audioTick();
        const WidgetPaint::Scope look (round % 2 == 0, 1.0f, AccentPaint { 0xFF40C0FF, {} });
        analyserImage (s.widget);
        analyserImage (onDevice);
    }
}

TEST (SpectrumWidget, SilenceStopsTheTransformsOnceEverythingRestsOnTheFloor)
{
    for (const auto highlightOn : { false, true })
    {
        SCOPED_TRACE (highlightOn ? "highlight on" : "highlight off");
        Spectrum s;
        s.widget.highlight.setMode (highlightOn ? 1 : 0);
        s.feed.sine (1000.0, 16384, 0.9f);
        s.tick();
        EXPECT_EQ (s.widget.spectrum().transforms, 1);

        // The curve falls, the peaks hold and then fall: a few seconds of ticks bring all down.
        s.feed.constant (0.0f, 16384);
        for (int i = 0; i < 600; ++i)
            s.tick();
        ASSERT_TRUE (allAtFloor (s.widget.spectrum().fallDb));
        ASSERT_TRUE (allAtFloor (s.widget.spectrum().peakDb));
        const auto made = s.widget.spectrum().transforms;
        // One transform came from the first tick, so 601 would mean that each of the 600 silent
        // ticks made one too. Only with the highlight off may the count be lower.
        EXPECT_EQ (made < 601, ! highlightOn) << "it stopped once resting";

        // Fresh samples alone must not wake the analysis: these are silent, so the count stays put
        // with the highlight off.
        s.feed.constant (0.0f, 4096);
        for (int i = 0; i < 10; ++i)
            s.tick();
        // The highlight keeps its own time, so it keeps analysing.
        EXPECT_EQ (s.widget.spectrum().transforms, highlightOn ? made + 10 : made);

        // Sound, however short, is analysed on the next tick.
        s.feed.sine (1000.0, 64, 0.9f);
        s.tick();
        EXPECT_EQ (s.widget.spectrum().transforms, (highlightOn ? made + 10 : made) + 1);
        EXPECT_FALSE (allAtFloor (s.widget.spectrum().fallDb));
    }
}
