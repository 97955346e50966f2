#include "AnalyserTestSupport.h"

#include "look/LookTestSupport.h"
#include "look/ReadableText.h"
#include "look/WidgetPaint.h"
#include "support/CapturedLog.h"
#include "support/PixelDifference.h"
#include "support/TestOutput.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/SpectrumGeometry.h"
#include "widgets/analysis/SpectrumWidget.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr juce::uint32 kSpectrumTestAccent = 0xFF406080;

/** A spectrum on the CPU, its tap at a rate, ticked over a signal. */
struct Painted
{
    explicit Painted (double rate = 48000.0, int width = 600, int height = 300, GpuFx::Switchboard* board = nullptr)
        : feed (rate)
        , widget (feed.tap, board != nullptr ? *board : cpu.board, noCompare(), steadyClocks())
    {
        widget.setSize (width, height);
    }

    /** Each tick a 60th of a second after the last whatever the machine does, so two widgets
        fed alike fall alike. */
    SpectrumWidget::Clocks steadyClocks()
    {
        return { [this]
                 { return nowMs += 1000.0 / 60.0; },
                 [this]
                 { return (juce::uint32) nowMs; } };
    }

    void tone (double hz, float amplitude = 0.9f, int ticks = 3)
    {
        for (int i = 0; i < ticks; ++i)
        {
            feed.sine (hz, 8192, amplitude);
            widget.audioTick();
        }
    }

    /** Four blocks of loud white noise: a spectrum that reaches the bottom at every frequency. */
    void loudNoise()
    {
        juce::Random random (5);
        for (int i = 0; i < 4; ++i)
        {
            feed.block (8192, [&] (int)
                        {
                            const auto v = 0.9f * (random.nextFloat() * 2.0f - 1.0f);
                            return std::pair { v, v }; });
            widget.audioTick();
        }
    }

    /** One shape in the accent alone: no ghost, readout or backdrop to look past. */
    void plainAccent (int shape)
    {
        widget.spectrumShape = shape;
        widget.colorMap = 0;
        widget.spectrumPeakHold = false;
        widget.showNote = false;
        widget.backdrop = { false, false };
    }

    juce::Image image()
    {
        const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        return analyserImage (widget);
    }

    double nowMs = 1000.0;
    CpuBoard cpu;
    TapFeeder feed;
    SpectrumWidget widget;
};

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return meanDifference (a, b) == 0.0;
}

/** Ticks the spectrum over 30 blocks of two tones, 220 Hz and 3.3 kHz, over a little noise: peaks
    and valleys at both ends of the axis, the same in every run. */
void feedTwoTones (TapFeeder& feed, SpectrumWidget& widget)
{
    juce::Random random (3);
    for (int i = 0; i < 30; ++i)
    {
        feed.block (800, [&] (int f)
                    {
                        const auto t = (double) (i * 800 + f) / 48000.0;
                        const auto v = 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                       + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 3300.0 * t)
                                       + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
                        return std::pair { v, v }; });
        widget.audioTick();
    }
}
} // namespace

TEST (SpectrumGeometry, OneKilohertzLiesWhereEachAxisPutsIt)
{
    const auto mel = [] (double f)
    { return 2595.0 * std::log10 (1.0 + f / 700.0); };
    struct Case
    {
        int scale;
        double expected;
    };
    const Case cases[] {
        { SpectrumWidget::logScale, std::log (50.0) / std::log (1000.0) },
        { SpectrumWidget::melScale, (mel (1000.0) - mel (20.0)) / (mel (20000.0) - mel (20.0)) },
        { SpectrumWidget::linearScale, 980.0 / 19980.0 },
        { 7, std::log (50.0) / std::log (1000.0) }, // any other scale reads as Log
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectrumGeometry::position (c.scale, 1000.0f, SpectrumGeometry::topFrequency (48000.0)), c.expected, 1.0e-5) << c.scale;
    EXPECT_EQ (SpectrumGeometry::topFrequency (16000.0), 8000.0f);
    EXPECT_EQ (SpectrumGeometry::topFrequency (10.0), 21.0f);
}

TEST (SpectrumGeometry, LevelsSpanNinetyDbAndTheSlopePivotsOnOneKilohertz)
{
    struct Case
    {
        float db, tilt, height;
    };
    const Case cases[] { { 0.0f, 0.0f, 1.0f }, { -45.0f, 0.0f, 0.5f }, { -90.0f, 30.0f, 0.0f }, { -100.0f, 0.0f, 0.0f }, { 6.0f, 0.0f, 1.0f }, { -50.0f, 5.0f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpectrumGeometry::height (c.db, c.tilt), c.height) << c.db << " " << c.tilt;

    EXPECT_FLOAT_EQ (SpectrumGeometry::tilt (3.0f, 4000.0f), 6.0f);
    EXPECT_FLOAT_EQ (SpectrumGeometry::tilt (3.0f, 250.0f), -6.0f);
    EXPECT_FLOAT_EQ (SpectrumGeometry::tilt (0.00009f, 4000.0f), 0.0f);
    EXPECT_FLOAT_EQ (SpectrumGeometry::tilt (std::nanf (""), 4000.0f), 0.0f);
}

TEST (SpectrumGeometry, HalvesRoundToTheEvenNeighbourAndBrighteningStopsAtFull)
{
    struct Case
    {
        float value, rounded;
    };
    const Case cases[] { { 2.5f, 2.0f }, { 3.5f, 4.0f }, { -0.5f, 0.0f }, { 2.4f, 2.0f }, { 2.6f, 3.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumGeometry::roundEven (c.value), c.rounded) << c.value;

    const juce::Colour c (kSpectrumTestAccent);
    EXPECT_EQ (SpectrumGeometry::brighten (c, 1.0f), c);
    EXPECT_EQ (SpectrumGeometry::brighten (c, 1.45f), juce::Colour (0x5D, 0x8B, 0xBA));
    EXPECT_EQ (SpectrumGeometry::brighten (c, 4.0f), juce::Colour (0x80, 0xBF, 0xFF)); // stops when blue is full
    EXPECT_EQ (SpectrumGeometry::brighten (c, 0.5f), juce::Colour (0x20, 0x30, 0x40));
}

TEST (SpectrumPaint, A440HzSineAt48kHzIn4096PointsPeaksInBin38AndReadsA4At440Hz)
{
    Painted p (48000.0, 600);
    p.tone (440.0);
    ASSERT_EQ (p.widget.spectrum().size, 4096);
    const auto& curve = p.widget.spectrum().fallDb;
    const auto loudest = std::max_element (curve.begin() + 1, curve.end()) - curve.begin();
    EXPECT_EQ (loudest, 38);
    // The drawn bin lies 5 Hz off; the readout places the peak between bins.
    EXPECT_EQ (p.widget.noteReadout(), "A4  440 Hz");
    EXPECT_EQ (SpectrumGeometry::noteText (440.0f), "A4  440 Hz");
    EXPECT_EQ (SpectrumGeometry::noteText (27.5f), "A0  28 Hz");
    EXPECT_EQ (SpectrumGeometry::noteText (27.49f), "A0  27 Hz");
    EXPECT_EQ (SpectrumGeometry::noteText (0.0f), "  0 Hz");

    // The readout is drawn with the tone and hidden in silence: the note switch makes a
    // difference only with the tone.
    const auto withNote = p.image();
    p.widget.showNote = false;
    EXPECT_FALSE (sameImage (withNote, p.image()));

    Painted quiet (48000.0, 600);
    quiet.feed.constant (0.0f, 8192);
    quiet.widget.audioTick();
    const auto silentWithNote = quiet.image();
    quiet.widget.showNote = false;
    EXPECT_TRUE (sameImage (silentWithNote, quiet.image()));
}

TEST (SpectrumPaint, TheFirstPointIsBin2MovedToTheInnerEdgeAndSilenceLiesOnTheBottom)
{
    Painted p (48000.0, 600, 300);
    p.feed.constant (0.0f, 8192);
    p.widget.audioTick();
    p.image();
    const auto& plot = p.widget.plotted();
    ASSERT_GE (plot.curve.size(), 2u);
    EXPECT_EQ (plot.curve.front().x, 3.0f);
    const auto w = 594.0f;
    const auto binHz = 48000.0f / 4096.0f;
    EXPECT_NEAR (plot.curve[1].x, 3.0f + w * SpectrumGeometry::position (0, 3.0f * binHz, 20000.0f), 1.0e-3f); // bin 3
    for (const auto& point : plot.curve)
        ASSERT_EQ (point.y, 297.0f);
    // At most one point per pixel column.
    for (size_t i = 1; i < plot.curve.size(); ++i)
        ASSERT_GE (plot.curve[i].x - plot.curve[i - 1].x, 1.0f) << i;
}

TEST (SpectrumPaint, EachPointKeepsTheHighestOfItsBinsAsTheBinByBinRuleDoes)
{
    // The rule worked bin by bin: a bin less than a pixel right of the point's first bin joins
    // it, the point rising to the bin's level when that is higher and, with the highlight on,
    // taking the bin's value then. Levels come in half-decibel steps, so bins tie, with bins on
    // and under the bottom edge, above the top, infinite or not a number, and a slope lifting some over the top.
    struct Case
    {
        int order, scale;
        double rate;
        float slope;
        bool highlighted;
    };
    const Case cases[] { { 14, SpectrumWidget::logScale, 48000.0, 0.0f, true },
                         { 14, SpectrumWidget::logScale, 44100.0, 3.0f, false },
                         { 12, SpectrumWidget::melScale, 48000.0, -4.5f, true },
                         { 11, SpectrumWidget::linearScale, 96000.0, 9.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.order) + " " + juce::String (c.scale) + " " + juce::String (c.rate) + " " + juce::String (c.slope));
        Painted p (c.rate, 600, 300);
        auto& w = p.widget;
        w.autoFFT = false;
        w.spectrum().setFFTOrder (c.order);
        w.scale = c.scale;
        w.spectrumSlope = c.slope;
        w.highlight.setMode (c.highlighted ? HighlightMap::level : HighlightMap::off);
        const auto n = w.spectrum().size, bins = n / 2;
        juce::Random random (c.order);
        const auto level = [&random]
        {
            const auto pick = random.nextInt (40);
            return pick == 0 ? -90.0f : pick == 1 ? -120.0f
                                    : pick == 2   ? INFINITY
                                    : pick == 3   ? 4.0f
                                    : pick == 4   ? std::nanf ("")
                                                  : -95.0f + 0.5f * (float) random.nextInt (200);
        };
        w.highlight.values.resize ((size_t) bins);
        for (int m = 0; m < bins; ++m)
        {
            w.spectrum().fallDb[(size_t) m] = level();
            w.spectrum().peakDb[(size_t) m] = level();
            w.highlight.values[(size_t) m] = random.nextFloat();
        }
        p.image();

        SpectrumWidget::Plot expected;
        const auto top = SpectrumGeometry::topFrequency (c.rate), width = 594.0f, bottom = 297.0f;
        const auto yOf = [&] (float db, float hz)
        { return bottom - SpectrumGeometry::height (db, SpectrumGeometry::tilt (c.slope, hz)) * 294.0f; };
        for (int m = 1; m < bins; ++m)
        {
            const auto f = (float) m * (float) c.rate / (float) n;
            if (f < SpectrumGeometry::kLowestHz)
                continue;
            const auto x = 3.0f + width * SpectrumGeometry::position (c.scale, juce::jmin (f, top), top);
            const auto curveY = yOf (w.spectrum().fallDb[(size_t) m], f), peakY = yOf (w.spectrum().peakDb[(size_t) m], f);
            const auto value = c.highlighted ? w.highlight.values[(size_t) m] : 0.5f;
            if (! expected.curve.empty() && x - expected.curve.back().x < 1.0f)
            {
                if (curveY < expected.curve.back().y)
                {
                    expected.curve.back().y = curveY;
                    expected.values.back() = value;
                }
                expected.peaks.back().y = juce::jmin (expected.peaks.back().y, peakY);
                continue;
            }
            expected.curve.push_back ({ x, curveY });
            expected.peaks.push_back ({ x, peakY });
            expected.values.push_back (value);
        }
        expected.curve.front().x = expected.peaks.front().x = 3.0f;

        const auto& plot = w.plotted();
        ASSERT_EQ (plot.curve.size(), expected.curve.size());
        EXPECT_EQ (plot.curve, expected.curve);
        EXPECT_EQ (plot.peaks, expected.peaks);
        EXPECT_EQ (plot.values, expected.values);
    }
}

TEST (SpectrumPaint, ASlopeOfThreeLiftsFourKilohertzAndLowers250HzBySixDb)
{
    for (const auto hz : { 4000.0, 250.0 })
    {
        SCOPED_TRACE (hz);
        const auto pointFor = [hz] (float slope)
        {
            Painted p (32000.0, 600, 300); // 4096 points: 4 kHz and 250 Hz are bins 512 and 32
            p.widget.spectrumSlope = slope;
            p.tone (hz, 0.02f); // well inside the 90 dB range either way
            p.image();
            const auto& curve = p.widget.plotted().curve;
            return *std::min_element (curve.begin(), curve.end(), [] (auto a, auto b)
                                      { return a.y < b.y; });
        };
        const auto flat = pointFor (0.0f), sloped = pointFor (3.0f);
        EXPECT_EQ (flat.x, sloped.x);
        const auto sixDb = 6.0f / 90.0f * 294.0f;
        EXPECT_NEAR (flat.y - sloped.y, hz > 1000.0 ? sixDb : -sixDb, 0.01f);
    }
}

TEST (SpectrumPaint, TheFrequencyGuidesStandWhereTheAxisPutsThemAndOnlyBelowNyquist)
{
    struct Case
    {
        double rate;
        int scale;
        int lines;
    };
    const Case cases[] { { 48000.0, 0, 3 }, { 48000.0, 1, 3 }, { 48000.0, 2, 3 }, { 16000.0, 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " scale " + juce::String (c.scale));
        Painted p (c.rate, 600, 300);
        p.widget.backdrop.showBg = false;
        p.widget.scale = c.scale;
        p.feed.constant (0.0f, 8192);
        p.widget.audioTick();
        const auto image = p.image();

        // A row between the level lines, above the labels: only the vertical guides are lit.
        const auto row = 150;
        std::vector<int> lit;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, row) != juce::Colours::black)
                lit.push_back (x);
        ASSERT_EQ ((int) lit.size(), c.lines);
        const auto top = SpectrumGeometry::topFrequency (c.rate);
        const float guides[] { 100.0f, 1000.0f, 10000.0f };
        for (int i = 0; i < c.lines; ++i)
            EXPECT_EQ (lit[(size_t) i], (int) (3.0f + 594.0f * SpectrumGeometry::position (c.scale, juce::jmin (guides[i], top), top)));
    }
}

TEST (SpectrumPaint, AWidgetSixPixelsWideDrawsNoSpectrumAndNoReadout)
{
    Painted loud (48000.0, 6, 100), quiet (48000.0, 6, 100);
    loud.tone (440.0);
    quiet.feed.constant (0.0f, 8192);
    quiet.widget.audioTick();
    EXPECT_TRUE (sameImage (loud.image(), quiet.image()));
    EXPECT_LT (loud.widget.plotted().curve.size(), 2u);
}

TEST (SpectrumPaint, AnAccentBarAtTheTopIsDrawnAtFullBrightnessUnderACapAt145Percent)
{
    Painted p (48000.0, 600, 300);
    p.plainAccent (SpectrumWidget::bars);
    p.tone (85.0 * 48000.0 / 4096.0, 1.0f); // centred on bin 85
    const auto image = p.image();
    const auto& curve = p.widget.plotted().curve;
    const auto top = *std::min_element (curve.begin(), curve.end(), [] (auto a, auto b)
                                        { return a.y < b.y; });
    ASSERT_LT (top.y, 4.0f); // the tone reaches the top of the range
    const auto x = (int) SpectrumGeometry::roundEven (top.x);
    const auto y = (int) std::floor (top.y);
    EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (0x5D, 0x8B, 0xBA)); // cap, 2 px
    EXPECT_EQ (image.getPixelAt (x, y + 1), juce::Colour (0x5D, 0x8B, 0xBA));
    EXPECT_EQ (image.getPixelAt (x, y + 2), juce::Colour (kSpectrumTestAccent)); // body at 1.0
}

TEST (SpectrumPaint, TheDevicePictureAndTheCpuPaintAgreeForEveryShape)
{
    struct Case
    {
        int shape;
        int map;
        bool glow;
        double tolerance;
    };
    // Mean channel difference, 0..255, over the whole widget: the paths antialias edges apart and
    // the glows are separate renderers with one look; a fill of another opacity on one path
    // alone moves the curve's figure past 1.5.
    const Case cases[] {
        { SpectrumWidget::bars, 1, false, 0.5 },
        { SpectrumWidget::curve, 1, false, 1.0 },
        { SpectrumWidget::both, 1, false, 1.0 },
        { SpectrumWidget::bars, 0, true, 0.8 },
        { SpectrumWidget::curve, 0, true, 1.5 },
        { SpectrumWidget::both, 3, true, 2.5 },
    };
    const char* names[] { "spectrumBars", "spectrumCurve", "spectrumBoth" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (names[c.shape]) + " map " + juce::String (c.map) + (c.glow ? " glow" : ""));
        const auto folder = analyserOutput (juce::String (names[c.shape]) + "-" + juce::String (c.map) + (c.glow ? "-glow" : "-flat"));
        TestCompare dump (folder.getFullPathName(), "1");
        SoftwareBoard device;
        TapFeeder feed;
        SpectrumWidget widget (feed.tap, device.board, dump.compare);
        widget.setSize (400, 160);
        widget.spectrumShape = c.shape;
        widget.colorMap = c.map;
        widget.highlight.setMode (HighlightMap::level);
        feedTwoTones (feed, widget);

        const WidgetPaint::Scope look (c.glow, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        analyserImage (widget);
        const auto stem = juce::String (names[c.shape]) + "_1_";
        const auto cpu = juce::ImageFileFormat::loadFrom (folder.getChildFile (stem + "cpu.png"));
        const auto gpu = juce::ImageFileFormat::loadFrom (folder.getChildFile (stem + "gpu.png"));
        ASSERT_TRUE (cpu.isValid() && gpu.isValid());
        EXPECT_LT (meanDifference (cpu, gpu), c.tolerance);
    }
}

TEST (SpectrumPaint, TheWorkedOutCurveKeepsThePictureItsStrokedPathsGave)
{
    // One CPU frame against the same frame painted while the curve's glow, area, line and peak
    // ghost were strokes and a fill of its smooth path (kept beside this test): same widths,
    // strengths and colours. The worked-out curve follows the smooth curve as sampled once a
    // device column and joins its pieces round, where the paths' mitred joins threw spikes out
    // of the sharpest peaks and valleys: those few pixels differ by up to a hundred 8-bit steps,
    // the whole picture by under half of one on average. The texts (the guides' labels and the
    // loudest note) are left out: their glyphs depend on the faces loaded, which tests run
    // earlier in the same process may have changed.
    struct Case
    {
        const char* fixture;
        int shape, map;
        float scale;
        int largest;
        double mean;
    };
    const Case cases[] { { "spectrum-curve-accent", SpectrumWidget::curve, 0, 1.0f, 96, 0.45 }, { "spectrum-both-magma-scale-2", SpectrumWidget::both, 1, 2.0f, 112, 0.32 } };
    const auto folder = analyserOutput ("spectrum-glow");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        Painted painted (48000.0, 400, 160);
        auto& widget = painted.widget;
        widget.spectrumShape = c.shape;
        widget.colorMap = c.map;
        widget.highlight.setMode (HighlightMap::level);
        feedTwoTones (painted.feed, widget);

        GlowFrame frame;
        {
            const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
            frame.lit = analyserImage (widget, c.scale);
        }
        // The earlier picture read the note from the drawn bins, 10 Hz off; the curve is compared.
        EXPECT_EQ (widget.noteReadout(), "A3  220 Hz");
        // Where the texts go, in the picture's pixels: each label right of its guide above the
        // plot's bottom edge, the note at the top right.
        const auto inset = SpectrumGeometry::kInset;
        const auto plotW = (float) widget.getWidth() - 2.0f * inset, bottom = (float) widget.getHeight() - inset;
        const auto top = SpectrumGeometry::topFrequency (48000.0);
        const auto pixels = [&] (juce::Rectangle<float> area)
        { return (area.expanded (1.0f) * c.scale).getSmallestIntegerContainer(); };
        for (const auto hz : { 100.0f, 1000.0f, 10000.0f })
            frame.leftOut.push_back (pixels ({ inset + plotW * SpectrumGeometry::position (widget.scale, juce::jmin (hz, top), top) + 2.0f, bottom - 12.0f, 32.0f, 12.0f }));
        frame.leftOut.push_back (pixels ({ 260.0f, 8.0f, 140.0f, 18.0f }));
        // The guide labels take whichever face is loaded when this test runs: the curve is compared.
        frame.leftOut.push_back ((juce::Rectangle<float> (0.0f, 146.0f, 400.0f, 14.0f) * c.scale).getSmallestIntegerContainer());
        const WidgetPaint::Scope off (false, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        EXPECT_GT (meanDifference (frame.lit, analyserImage (widget, c.scale)), 1.0); // the glow is there to compare
        expectTheGlowBefore (c.fixture, frame, c.largest, c.mean, folder);
    }
}

TEST (SpectrumPaint, LevelsWorkedOutInVectorLanesKeepThePictureOfTheLibrarysLogarithm)
{
    // An order-14 frame of two tones in noise with the highlight and the glow on, against the
    // same frame painted while each bin's level came from the library's log10 (kept beside this
    // test): levels within three float steps of those move a few channels by one 8-bit step
    // (under 1e-4 steps on average is at most 54 of the 540000 channels), none by more.
    const std::pair<const char*, int> cases[] { { "spectrum-order-14-curve", SpectrumWidget::curve }, { "spectrum-order-14-both", SpectrumWidget::both } };
    const auto folder = analyserOutput ("spectrum-levels");
    for (const auto& [fixture, shape] : cases)
    {
        SCOPED_TRACE (fixture);
        Painted painted (48000.0, 600, 300);
        auto& widget = painted.widget;
        widget.autoFFT = false;
        widget.spectrum().setFFTOrder (14);
        widget.spectrumShape = shape;
        widget.highlight.setMode (HighlightMap::level);
        // No text, so the picture does not depend on which fonts the process has loaded.
        widget.showNote = false;
        widget.backdrop.showGuides = false;
        feedTwoTones (painted.feed, widget);

        GlowFrame frame;
        const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        frame.lit = analyserImage (widget);
        expectTheGlowBefore (fixture, frame, 1, 1.0e-4, folder);
    }
}

TEST (SpectrumPaint, AnEarlierFrameLeavesNoTrace)
{
    // The frame's images are kept between frames: a widget painted at a loud low tone and again
    // after a high one must paint what a widget fed the same but never painted before does.
    struct Case
    {
        int shape;
        float scale;
        bool ghost;
    };
    const Case cases[] { { SpectrumWidget::curve, 1.0f, false }, { SpectrumWidget::both, 1.0f, false }, { SpectrumWidget::curve, 2.0f, false }, { SpectrumWidget::bars, 1.0f, true }, { SpectrumWidget::curve, 2.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shape) + " at scale " + juce::String (c.scale) + (c.ghost ? " with the ghost" : ""));
        Painted kept, fresh;
        for (auto* p : { &kept, &fresh })
        {
            p->plainAccent (c.shape);
            p->widget.spectrumPeakHold = c.ghost;
            p->tone (150.0, 0.9f, 3);
        }
        const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        const auto first = analyserImage (kept.widget, c.scale);
        for (auto* p : { &kept, &fresh })
            p->tone (6000.0, 0.9f, 40);
        const auto later = analyserImage (kept.widget, c.scale);
        EXPECT_GT (meanDifference (first, later), 1.0); // the curve moved
        EXPECT_TRUE (sameImage (later, analyserImage (fresh.widget, c.scale)));
    }
}

TEST (SpectrumPaint, TheKeptBackdropFollowsWhatItIsDrawnFrom)
{
    // The panel and guides are drawn once and kept: a frame after a change of what they are drawn
    // from paints what a widget set so from the start does.
    struct Case
    {
        const char* what;
        std::function<void (SpectrumWidget&)> change;
    };
    const Case cases[] {
        { "guides off", [] (SpectrumWidget& w)
          { w.backdrop.showGuides = false; } },
        { "panel off", [] (SpectrumWidget& w)
          { w.backdrop.showBg = false; } },
        { "a linear axis", [] (SpectrumWidget& w)
          { w.scale = SpectrumWidget::linearScale; } },
        { "narrower", [] (SpectrumWidget& w)
          { w.setSize (500, 300); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Painted kept, fresh;
        for (auto* p : { &kept, &fresh })
        {
            p->widget.spectrumShape = SpectrumWidget::curve;
            p->tone (440.0, 0.9f, 3);
        }
        const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        const auto before = analyserImage (kept.widget);
        c.change (kept.widget);
        c.change (fresh.widget);
        const auto after = analyserImage (kept.widget);
        EXPECT_GT (meanDifference (before, after), 0.0);
        EXPECT_TRUE (sameImage (after, analyserImage (fresh.widget)));
    }
}

TEST (SpectrumPaint, TheFrequencyLabelsStayReadableOverALoudSpectrum)
{
    // Opaque bars of a loud spectrum reach the bottom under every label: a label drawn before
    // them would be hidden, so switching the guides on would change nothing there.
    for (const bool composed : { true, false })
    {
        SCOPED_TRACE (composed ? "kept frame images" : "drawn directly");
        Painted p (48000.0, 600, 300);
        p.plainAccent (SpectrumWidget::bars);
        p.loudNoise();
        // At one and a half device pixels a pixel the widget draws directly, not through its kept images.
        const float scale = composed ? 1.0f : 1.5f;
        const auto render = [&]
        {
            const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
            return analyserImage (p.widget, scale);
        };
        const auto bare = render();
        p.widget.backdrop.showGuides = true;
        const auto guided = render();

        const float guides[] { 100.0f, 1000.0f, 10000.0f };
        const auto top = SpectrumGeometry::topFrequency (48000.0);
        for (const auto hz : guides)
        {
            const int x = (int) (3.0f + 594.0f * SpectrumGeometry::position (p.widget.scale, hz, top));
            int differing = 0;
            for (int y = 300 - 3 - 12; y < 300 - 3; ++y)
                for (int dx = 2; dx < 20; ++dx)
                {
                    const auto px = juce::roundToInt ((float) (x + dx) * scale), py = juce::roundToInt ((float) y * scale);
                    differing += bare.getPixelAt (px, py) != guided.getPixelAt (px, py) ? 1 : 0;
                }
            EXPECT_GT (differing, 10) << hz << " Hz";
        }
    }
}

TEST (SpectrumPaint, TheFrequencyLabelsAreDrawnLastOnAChipOfThePanelOverTheMeterLayoutsFill)
{
    // The Meter layout's spectrum: a filled curve in a colour map, glowing. A loud spectrum fills
    // to the bottom under every label; each label must stand on a chip of the panel's colour in
    // front of the fill, on every path a frame takes.
    struct Case
    {
        const char* path;
        bool device;
        float scale;
    };
    const Case cases[] { { "kept frame images", false, 1.0f }, { "drawn directly", false, 1.5f }, { "the effects device", true, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        SoftwareBoard device;
        Painted p (48000.0, 600, 300, c.device ? &device.board : nullptr);
        p.widget.spectrumShape = SpectrumWidget::curve;
        p.widget.colorMap = 1;
        p.widget.showNote = false;
        p.widget.backdrop = { true, true };
        p.loudNoise();
        const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
        const auto colours = AnalyserLook::coloursFor (p.widget);
        const auto image = analyserImage (p.widget, c.scale);
        if (! c.device && c.scale == 1.0f)
            EXPECT_TRUE (keepTestPicture (image, "widgets/spectrum-labels-over-fill.png"));

        const auto top = SpectrumGeometry::topFrequency (48000.0);
        for (const auto hz : { 100.0f, 1000.0f, 10000.0f })
        {
            SCOPED_TRACE (hz);
            const int x = (int) (3.0f + 594.0f * SpectrumGeometry::position (p.widget.scale, hz, top));
            const auto pixel = [&] (int px, int py)
            { return image.getPixelAt (juce::roundToInt ((float) px * c.scale), juce::roundToInt ((float) py * c.scale)); };
            ASSERT_FALSE (LookTestSupport::near (pixel (x - 8, 300 - 8), colours.chip, 12)) << "no fill left of the label: the case proves nothing";

            // In the chip: the panel's colour where no letter is, and letters standing out from it
            // (by less than the label's own colour, as thin stems antialias), neither tinted by a
            // fill laid over them.
            int chipPixels = 0;
            float strongest = 1.0f;
            for (int y = 300 - 3 - 9; y < 300 - 3; ++y)
                for (int dx = 2; dx < 12; ++dx)
                {
                    const auto at = pixel (x + dx, y);
                    chipPixels += LookTestSupport::near (at, colours.chip, 6) ? 1 : 0;
                    strongest = juce::jmax (strongest, ReadableText::contrastRatio (at, colours.chip));
                }
            EXPECT_GT (chipPixels, 25) << "the label has no chip of the panel's colour under it";
            const auto full = ReadableText::contrastRatio (colours.scale, colours.chip);
            EXPECT_GT (strongest, 1.0f + 0.4f * (full - 1.0f)) << "the label's letters are not on top";
        }
    }
}

TEST (SpectrumPaint, AWidgetTooLargeForTheKeptImagesIsDrawnDirectly)
{
    // A damaged layout can size a widget at anything: the kept frame images stop at a side of
    // kMaxFrameSide device pixels, and a larger widget is drawn without them.
    Painted huge (48000.0, 100000, 100000);
    huge.widget.setSize (SpectrumWidget::kMaxFrameSide + 8, 80);
    huge.widget.spectrumShape = SpectrumWidget::curve;
    huge.tone (440.0, 0.9f, 3);
    const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });
    const auto drawn = analyserImage (huge.widget);
    juce::Image blank (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
    blank.clear (blank.getBounds(), juce::Colours::black);
    EXPECT_GT (meanDifference (drawn, blank), 0.0) << "the frame is drawn";
}

TEST (SpectrumPaint, AFailingDeviceIsReportedOnceAsSpectrumAndTheFrameIsTheCpuPicture)
{
    CapturedLog log;
    FailingBoard failing;
    Painted onDevice (48000.0, 240, 100, &failing.board);
    Painted onCpu (48000.0, 240, 100);
    onDevice.tone (440.0, 0.7f);
    onCpu.tone (440.0, 0.7f);
    const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kSpectrumTestAccent, {} });

    const auto working = analyserImage (onDevice.widget);
    EXPECT_EQ (log.countContaining ("disabled"), 0);

    // The device fails on the next frame it is asked to draw: another tone moves the picture
    // (the picture it drew last is kept, and painted again without asking it).
    failing.fail = true;
    onDevice.tone (660.0, 0.3f, 1);
    onCpu.tone (660.0, 0.3f, 1);
    const auto fellBack = analyserImage (onDevice.widget);
    const auto reference = analyserImage (onCpu.widget);
    EXPECT_EQ (meanDifference (fellBack, reference), 0.0);
    EXPECT_GT (meanDifference (working, reference), 0.0); // the device did draw before
    analyserImage (onDevice.widget);
    EXPECT_EQ (log.countContaining ("GpuFx (software): disabled for this session after a failure in spectrum"), 1);
    EXPECT_EQ (log.countContaining ("disabled"), 1);
}

TEST (SpectrumPaint, TheLevelHighlightBrightensTheFillUnderTheLoudestBinAndDimsTheQuietOnes)
{
    // Under a steady tone the fill below the tone's point is brighter with the highlight than
    // without; under a quieter one, 44 dB down, nearly the Level range, it is dimmer.
    struct Brightness
    {
        float atTone, quietFloor;
    };
    const auto measure = [] (bool highlighted)
    {
        Painted p (48000.0, 600, 300);
        p.plainAccent (SpectrumWidget::curve);
        if (highlighted)
        {
            p.widget.highlight.setMode (HighlightMap::level);
            p.widget.highlight.setAmount (1.0f);
        }
        // Bins 85 (996 Hz) at −6 dB and 9 (105 Hz, wide on the log axis) at −50 dB, 44 dB under.
        p.feed.block (8192, [] (int f)
                      {
                          const auto at = [f] (double bin) { return (float) std::sin (juce::MathConstants<double>::twoPi * bin * f / 4096.0); };
                          const auto v = 0.5f * at (85.0) + 0.00316f * at (9.0);
                          return std::pair { v, v }; });
        p.widget.audioTick();
        const auto image = p.image();
        const auto& curve = p.widget.plotted().curve;
        const auto top = *std::min_element (curve.begin(), curve.end(), [] (auto a, auto b)
                                            { return a.y < b.y; });
        float floor = 0.0f;
        int pixels = 0;
        const auto quietX = (int) (3.0f + 594.0f * SpectrumGeometry::position (0, 9.0f * 48000.0f / 4096.0f, 20000.0f));
        for (int x = quietX - 1; x <= quietX + 1; ++x)
            for (int y = 285; y < 296; ++y, ++pixels)
                floor += image.getPixelAt (x, y).getPerceivedBrightness();
        return Brightness { image.getPixelAt ((int) top.x, (int) (top.y + 297.0f) / 2).getPerceivedBrightness(), floor / (float) pixels };
    };
    const auto plain = measure (false), lit = measure (true);
    EXPECT_GT (lit.atTone, plain.atTone + 0.1f);
    EXPECT_LT (lit.quietFloor, plain.quietFloor - 0.1f);
}
