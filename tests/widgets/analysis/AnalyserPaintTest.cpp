#include "AnalyserTestSupport.h"

#include "look/HarmoFonts.h"
#include "look/WidgetPaint.h"
#include "look/glow/RectangleGlow.h"
#include "support/CapturedLog.h"
#include "support/PixelDifference.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr juce::uint32 kTestAccent = 0xFF40C0FF;
constexpr int kTextClearance = 2; // rows between the loudness unit line and the bar

/** Feeds a sine through enough ticks for a scope's trace and a waveform's history; the right
    channel is the left scaled by `rightScale`. */
template <typename Widget>
void feedAndTick (TapFeeder& feed, Widget& widget, float rightScale = 1.0f)
{
    for (int i = 0; i < 120; ++i)
    {
        feed.sine (330.0 + 20.0 * (i % 7), 800, 0.2f + 0.5f * (float) (i % 10) / 10.0f, rightScale);
        widget.audioTick();
    }
}

/** The device's picture and the forced-CPU paint of one frame, through the comparison dump,
    of a widget of the size set up by `setUp`. */
template <typename Widget, typename SetUp>
std::pair<juce::Image, juce::Image> bothPaths (const char* captureName, const juce::String& caseName, bool glow, juce::Point<int> size, float rightScale, SetUp&& setUp, std::function<void (TapFeeder&, Widget&)> feedIt = {})
{
    const auto folder = analyserOutput (juce::String (captureName) + "-" + caseName + (glow ? "-glow" : "-flat"));
    TestCompare dump (folder.getFullPathName(), "1");
    SoftwareBoard device;
    TapFeeder feed;
    Widget widget (feed.tap, device.board, dump.compare);
    widget.setSize (size.x, size.y);
    setUp (widget);
    if (feedIt != nullptr)
        feedIt (feed, widget);
    else
        feedAndTick (feed, widget, rightScale);

    const WidgetPaint::Scope look (glow, 1.0f, AccentPaint { kTestAccent, {} });
    analyserImage (widget);
    const auto stem = juce::String (captureName) + "_1_";
    return { juce::ImageFileFormat::loadFrom (folder.getChildFile (stem + "cpu.png")),
             juce::ImageFileFormat::loadFrom (folder.getChildFile (stem + "gpu.png")) };
}

template <typename Widget>
void expectBothPathsAgree (const char* captureName)
{
    // Mean channel difference, 0..255: the paths antialias thin shapes differently, and the
    // glows are separate renderers with one look. The scope's multi-band trace glows on the
    // device only (the CPU draws it in coloured pieces without a halo): its own figure.
    struct Case
    {
        int colorMode;
        bool glow;
        double tolerance;
    };
    const Case cases[] { { 0, false, 2.0 }, { 1, false, 2.0 }, { 3, false, 2.0 }, { 0, true, 5.0 }, { 1, true, 7.0 }, { 3, true, 5.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (captureName) + " mode " + juce::String (c.colorMode) + (c.glow ? " glow" : " flat"));
        const auto [cpu, gpu] = bothPaths<Widget> (captureName, juce::String (c.colorMode), c.glow, { 300, 120 }, 1.0f, [&] (Widget& w)
                                                   { w.colorMode = c.colorMode; });
        ASSERT_TRUE (cpu.isValid() && gpu.isValid());
        EXPECT_LT (meanDifference (cpu, gpu), c.tolerance);
    }
}

template <typename Widget>
void expectAFailureReportedOnceAndTheCpuPicture (const char* failureName, juce::Point<int> size = { 240, 100 }, float rightScale = 1.0f, std::function<void (Widget&)> setUp = {})
{
    CapturedLog log;
    FailingBoard failing;
    CpuBoard cpu;
    TapFeeder feed;
    Widget onDevice (feed.tap, failing.board, noCompare());
    Widget onCpu (feed.tap, cpu.board, noCompare());
    onDevice.setSize (size.x, size.y);
    onCpu.setSize (size.x, size.y);
    if (setUp != nullptr)
    {
        setUp (onDevice);
        setUp (onCpu);
    }
    for (int i = 0; i < 60; ++i)
    {
        feed.sine (440.0, 800, 0.7f, rightScale);
        onDevice.audioTick();
        onCpu.audioTick();
    }
    const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kTestAccent, {} });

    const auto working = analyserImage (onDevice);
    EXPECT_EQ (log.countContaining ("disabled"), 0);

    // The device fails on the next frame it is asked to draw: a quieter tone in antiphase moves
    // every analyser (the picture it drew last is kept, and painted again without asking it).
    failing.fail = true;
    for (int i = 0; i < 20; ++i)
    {
        feed.sine (660.0, 800, 0.2f, -rightScale);
        onDevice.audioTick();
        onCpu.audioTick();
    }
    const auto fellBack = analyserImage (onDevice);
    const auto reference = analyserImage (onCpu);
    EXPECT_EQ (meanDifference (fellBack, reference), 0.0);
    EXPECT_GT (meanDifference (working, reference), 0.0); // the device did draw before
    analyserImage (onDevice);
    EXPECT_EQ (log.countContaining (juce::String ("GpuFx (software): disabled for this session after a failure in ") + failureName), 1);
    EXPECT_EQ (log.countContaining ("disabled"), 1);
}
} // namespace

TEST (OscilloscopePaint, TheDevicePictureAndTheCpuPaintOfOneFrameAgree)
{
    expectBothPathsAgree<OscilloscopeWidget> ("oscilloscope");
}

TEST (WaveformPaint, TheDevicePictureAndTheCpuPaintOfOneFrameAgree)
{
    expectBothPathsAgree<WaveformWidget> ("waveform");
}

TEST (OscilloscopePaint, AFailingDeviceIsReportedOnceByNameAndTheSamePaintIsTheCpuPicture)
{
    expectAFailureReportedOnceAndTheCpuPicture<OscilloscopeWidget> ("oscilloscope");
}

TEST (WaveformPaint, AFailingDeviceIsReportedOnceByNameAndTheSamePaintIsTheCpuPicture)
{
    expectAFailureReportedOnceAndTheCpuPicture<WaveformWidget> ("waveform");
}

TEST (OscilloscopePaint, TheCpuTraceLiesAtTheSampleHeightInTheAccent)
{
    CpuBoard cpu;
    TapFeeder feed;
    OscilloscopeWidget widget (feed.tap, cpu.board, noCompare());
    widget.setSize (200, 100);
    widget.backdrop = { false, false };
    feed.constant (0.5f, 4000);
    widget.audioTick();

    const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kTestAccent, {} });
    const auto image = analyserImage (widget);
    const auto y = (int) (50.0f - 0.5f * 0.9f * 50.0f); // centre − value × 0.9 × half height
    EXPECT_EQ (image.getPixelAt (100, y).getBrightness(), juce::Colour (kTestAccent).getBrightness());
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (100, y + 4), juce::Colours::black);
}

TEST (OscilloscopePaint, TheCpuTraceStrokedInBandsIsThePictureOfOneStroke)
{
    // The trace stroked a band of columns at a time against the same samples stroked whole,
    // 1.5 px wide with mitred joins. A band's piece reaches past its clip, so no cut end shows.
    // JUCE ends a fill clipped at a band's right border 1/256 px short of it: where the line
    // covers a band's last column fully it is 254/255 opaque, two 8-bit steps off in a channel.
    // The bands are what a context without a software target gets (here, clipped to a path);
    // with one, the line is drawn straight into its pixels with round joints: within two steps
    // on average over the picture, and at most one pixel in eight (edges, mitre tips) more
    // than one step off.
    struct Case
    {
        const char* name;
        float scale;
        float noise;          // of full scale, over a 220 Hz tone at 0.5; beyond 0.5 the trace clips
        float timeMs = 20.0f; // the shortest window puts points 5 px apart, whose mitres reach far
    };
    const Case cases[] { { "tone", 1.0f, 0.0f }, { "noisy", 1.0f, 0.3f }, { "noisy at scale 2", 2.0f, 0.3f }, { "clipping at scale 2", 2.0f, 0.8f }, { "noisy at scale 1.5", 1.5f, 0.3f }, { "sparse points", 1.0f, 0.5f, 1.0f }, { "sparse points at scale 2", 2.0f, 0.5f, 1.0f } };
    constexpr int kLargestStep = 2;
    const auto folder = analyserOutput ("trace-bands");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CpuBoard cpu;
        TapFeeder feed;
        OscilloscopeWidget widget (feed.tap, cpu.board, noCompare());
        widget.setSize (300, 120);
        widget.backdrop = { false, false };
        widget.trigger = false;
        widget.timeMs = c.timeMs;
        juce::Random random (5);
        double phase = 0.0;
        for (int tick = 0; tick < 8; ++tick)
        {
            feed.block (800, [&] (int)
                        {
                            phase += juce::MathConstants<double>::twoPi * 220.0 / 48000.0;
                            const auto v = 0.5f * (float) std::sin (phase) + c.noise * (random.nextFloat() * 2.0f - 1.0f);
                            return std::pair { v, v }; });
            widget.audioTick();
        }
        const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kTestAccent, {} });
        const auto straight = analyserImage (widget, c.scale);
        // A picture of the straight one's size on black, drawn at the case's scale.
        const auto onBlack = [&] (auto&& draw)
        {
            juce::Image image (juce::Image::ARGB, straight.getWidth(), straight.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            draw (g);
            return image;
        };
        const auto painted = onBlack ([&] (juce::Graphics& g)
                                      {
                                          juce::Path everywhere;
                                          everywhere.addRectangle (widget.getLocalBounds().toFloat());
                                          g.reduceClipRegion (everywhere);
                                          widget.paintEntireComponent (g, false); });

        const auto& mid = widget.midSamples();
        const auto span = widget.shown();
        ASSERT_GE (span.count, OscilloscopeWidget::kMinWindow);
        const auto stride = juce::jmax (1, span.count / 600); // two points a logical pixel
        juce::Path whole;
        for (int i = 0; i < span.count; i += stride)
        {
            const juce::Point<float> p { (float) i * 300.0f / (float) (span.count - 1), 60.0f - juce::jlimit (-1.0f, 1.0f, mid[(size_t) (span.start + i)]) * 0.9f * 60.0f };
            if (i == 0)
                whole.startNewSubPath (p);
            else
                whole.lineTo (p);
        }
        const auto stroked = onBlack ([&] (juce::Graphics& g)
                                      {
                                          g.setColour (juce::Colour (kTestAccent));
                                          g.strokePath (whole, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)); });
        writePicture (stroked, folder.getChildFile (juce::String (c.name) + "-whole.png"));
        writePicture (painted, folder.getChildFile (juce::String (c.name) + "-bands.png"));

        juce::Image black (juce::Image::ARGB, stroked.getWidth(), stroked.getHeight(), false);
        black.clear (black.getBounds(), juce::Colours::black);
        ASSERT_GT (meanDifference (stroked, black), 1.0); // a trace to compare
        EXPECT_LE (largestChannelDifference (stroked, painted), kLargestStep);
        const auto direct = channelDifference (stroked, straight);
        EXPECT_LE (direct.mean(), 2.0);
        EXPECT_LE (direct.shareOverOneStep(), 0.125);
    }
}

TEST (WaveformPaint, OneLaneIsCentredAndTwoLanesShareTheHeightWithLaneTwoBelow)
{
    struct Case
    {
        int source2;
        int fullScaleRow;    // lane 1 at +1: centre − 0.95 × half a lane
        int negativeFullRow; // the last lane at −1
        int centreRow;       // lane 1
    };
    // 80 px high: one lane centred at 40 reaching 38; two lanes centred at 20 and 60 reaching 19.
    const Case cases[] { { WaveformWidget::kNone, 2, 78, 40 }, { WaveformWidget::kRight, 1, 79, 20 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source2);
        CpuBoard cpu;
        TapFeeder feed;
        WaveformWidget widget (feed.tap, cpu.board, noCompare());
        widget.setSize (100, 80);
        widget.colorMode = WaveformWidget::kAccent;
        widget.backdrop = { false, false };
        widget.wfSource2 = c.source2;
        for (int i = 0; i < 3; ++i)
        {
            // Left holds +1 then −1, right −1 throughout: the newest column spans both.
            feed.block (800, [] (int f)
                        { return std::pair { f < 400 ? 1.0f : -1.0f, -1.0f }; });
            widget.audioTick();
        }

        const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kTestAccent, {} });
        const auto image = analyserImage (widget);
        EXPECT_EQ (image.getPixelAt (99, c.fullScaleRow), juce::Colour (kTestAccent));
        EXPECT_EQ (image.getPixelAt (99, c.fullScaleRow - 1), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (99, c.negativeFullRow), juce::Colour (kTestAccent));
        // A column nothing reached yet is the single row at its lane's centre.
        EXPECT_EQ (image.getPixelAt (0, c.centreRow), juce::Colour (kTestAccent));
        EXPECT_EQ (image.getPixelAt (0, c.centreRow + 1), juce::Colours::black);
    }
}

TEST (MeterPaint, TheDevicePictureAndTheCpuPaintOfOneFrameAgree)
{
    // Mean channel difference, 0..255, per meter and setting: bars are solid on both paths and
    // differ only at antialiased edges and in their glow; dots are squares on the CPU and soft
    // round sprites on the device.
    struct Case
    {
        const char* what;
        std::function<std::pair<juce::Image, juce::Image> (bool glow)> paths;
        double flat, glowing;
    };
    const auto vu = [] (int channel, int colorMap)
    {
        return [=] (bool glow)
        { return bothPaths<VuMeterWidget> ("vuMeter", "c" + juce::String (channel) + "m" + juce::String (colorMap), glow, { 80, 200 }, 0.6f, [=] (VuMeterWidget& w)
                                           {
                                               w.channel = channel;
                                               w.colorMap = colorMap; }); };
    };
    const auto loudness = [] (int mode)
    {
        return [=] (bool glow)
        { return bothPaths<LoudnessWidget> ("loudness", "m" + juce::String (mode), glow, { 240, 120 }, 1.0f, [=] (LoudnessWidget& w)
                                            { w.mode = mode; }); };
    };
    const auto stereo = [] (int mode, int dotMode, float rightScale)
    {
        return [=] (bool glow)
        { return bothPaths<StereometerWidget> ("stereometer", "m" + juce::String (mode) + "d" + juce::String (dotMode), glow, { 220, 240 }, rightScale, [=] (StereometerWidget& w)
                                               {
                                                   w.mode = mode;
                                                   w.dotMode = dotMode; }); };
    };
    const Case cases[] {
        { "vu meter, stereo, accent", vu (0, 0), 2.0, 5.0 },
        { "vu meter, mid, magma", vu (3, 1), 2.0, 5.0 },
        { "loudness, momentary", loudness (0), 2.0, 5.0 },
        { "loudness, RMS slow", loudness (3), 2.0, 5.0 },
        { "stereometer dots and correlation bar, in phase", stereo (StereometerWidget::kScaled, 0, 1.0f), 3.0, 6.0 },
        { "stereometer dots by band, wide", stereo (StereometerWidget::kLinear, 1, -0.3f), 3.0, 6.0 },
        { "stereometer, correlation only", stereo (StereometerWidget::kCorrelation, 0, -1.0f), 2.0, 5.0 },
    };
    for (const auto& c : cases)
        for (const auto glow : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (glow ? ", glow" : ", flat"));
            const auto [cpu, gpu] = c.paths (glow);
            ASSERT_TRUE (cpu.isValid() && gpu.isValid());
            EXPECT_LT (meanDifference (cpu, gpu), glow ? c.glowing : c.flat);
        }
}

TEST (MeterPaint, AFailingDeviceIsReportedOnceByNameAndTheSamePaintIsTheCpuPicture)
{
    {
        SCOPED_TRACE ("vu meter");
        expectAFailureReportedOnceAndTheCpuPicture<VuMeterWidget> ("vu meter", { 80, 200 });
    }
    {
        SCOPED_TRACE ("loudness");
        expectAFailureReportedOnceAndTheCpuPicture<LoudnessWidget> ("loudness", { 240, 120 });
    }
    {
        SCOPED_TRACE ("stereometer dots");
        expectAFailureReportedOnceAndTheCpuPicture<StereometerWidget> ("stereometer dots", { 220, 240 }, -0.5f);
    }
    {
        // Lines are drawn on the CPU: the bar is the first device render of the paint.
        SCOPED_TRACE ("correlation");
        expectAFailureReportedOnceAndTheCpuPicture<StereometerWidget> ("correlation", { 220, 240 }, -0.5f, [] (StereometerWidget& w)
                                                                       { w.style = 1; });
    }
}

TEST (AnalyserPaint, TheWorkedOutGlowsKeepThePicturesTheBlurredGlowsGave)
{
    // CPU frames against the same frames painted while the glow was blurred (kept beside this
    // test): same reach, strength and colours.
    // - The VU bars' glow was a blurred mask. The colour-mapped meter also passes the software
    //   device's box blur, which adds its own fraction of a step on average. The labels are left
    //   out: their glyphs depend on the faces the process has loaded (the frames were painted
    //   before any were), and the window always paints with the embedded ones, loaded here
    //   whatever ran before.
    // - The scope's trace glow was its stroked path blurred. The worked-out glow spreads each
    //   column's ink evenly over the column's span where the stroke crossed it in a slant, and
    //   the blurred one passed shrunk masks and box blurs: a few 8-bit steps on steep flanks,
    //   well under one on average. At scale 2 it is laid a pixel per 2 × 2 device pixels and
    //   expanded: a few steps more on the steepest flanks (18 measured). There the trace is drawn
    //   straight into the target with round joints, where the frames had JUCE's mitres: up to
    //   31 steps at a sharp joint.
    HarmoFonts::loadEmbeddedTypefaces();
    using Paint = std::function<GlowFrame (const juce::String& fixture)>;
    const auto vuMeter = [] (int channel, int colorMap) -> Paint
    {
        return [=] (const juce::String& fixture)
        {
            GlowFrame frame;
            frame.lit = bothPaths<VuMeterWidget> ("vuMeter", "before-" + fixture, true, { 80, 200 }, 0.6f, [&] (VuMeterWidget& w)
                                                  {
                                                      w.channel = channel;
                                                      w.colorMap = colorMap;
                                                      for (const auto& bar : w.layout())
                                                          frame.leftOut.push_back (bar.labelStrip.getSmallestIntegerContainer()); })
                            .first;
            EXPECT_FALSE (frame.leftOut.empty());
            return frame;
        };
    };
    const auto oscilloscope = [] (int colorMode, float scale) -> Paint
    {
        return [=] (const juce::String&)
        {
            TapFeeder feed;
            CpuBoard cpu;
            OscilloscopeWidget widget (feed.tap, cpu.board, noCompare());
            widget.setSize (300, 120);
            widget.colorMode = colorMode;
            feedAndTick (feed, widget);
            GlowFrame frame;
            {
                const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kTestAccent, {} });
                frame.lit = analyserImage (widget, scale);
            }
            const WidgetPaint::Scope off (false, 1.0f, AccentPaint { kTestAccent, {} });
            frame.unlit = analyserImage (widget, scale);
            return frame;
        };
    };
    struct Case
    {
        const char* fixture;
        Paint paint;
        int largest;
        double mean;
    };
    const Case cases[] {
        { "vuMeter-stereo-accent", vuMeter (0, 0), RectangleGlow::kDropShadowTolerance, 0.1 },
        { "vuMeter-mid-magma", vuMeter (3, 1), RectangleGlow::kDropShadowTolerance, 0.1 },
        { "oscilloscope-accent", oscilloscope (OscilloscopeWidget::kAccent, 1.0f), 16, 1.0 },
        { "oscilloscope-magma-scale-2", oscilloscope (2, 2.0f), 32, 0.6 },
    };
    const auto folder = analyserOutput ("glow-before");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        expectTheGlowBefore (c.fixture, c.paint (c.fixture), c.largest, c.mean, folder);
    }
}

TEST (LoudnessPaint, TheWorkedOutBarGlowKeepsThePictureTheBlurredGlowGave)
{
    // The CPU frames of the comparison dump against the same frames painted while the bar's glow
    // was blurred from its rounded path (kept beside this test): the worked-out glow of its
    // rectangle has the same reach, strength and colour. Only at the bar's four 2 px corners
    // does it differ more, where the square glow shows through the rounding a little brighter.
    // The texts above the bar are left out, as their glyphs depend on the faces loaded.
    struct Case
    {
        const char* fixture;
        int mode;
        juce::Point<int> size;
    };
    constexpr int kCornerTolerance = 24;
    constexpr float kCornerReach = 3.0f; // pixels from a corner point where the rounding shows
    HarmoFonts::loadEmbeddedTypefaces();
    const Case cases[] { { "loudness-momentary", 0, { 240, 120 } }, { "loudness-rms-fast-wide", 2, { 420, 90 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        const auto before = glowBefore (c.fixture);
        juce::Rectangle<float> bar;
        const auto [cpu, gpu] = bothPaths<LoudnessWidget> ("loudness", juce::String ("before-") + c.fixture, true, c.size, 0.8f, [&] (LoudnessWidget& w)
                                                           {
                                                               w.mode = c.mode;
                                                               bar = w.barArea(); });
        ASSERT_TRUE (before.isValid() && cpu.isValid());
        ASSERT_EQ (before.getBounds(), cpu.getBounds());

        // The lit part ends at the last pixel of the bar's middle row in the accent.
        const auto middle = (int) bar.getCentreY();
        auto lit = (int) bar.getX();
        while (lit < cpu.getWidth() && cpu.getPixelAt (lit, middle) == juce::Colour (kTestAccent))
            ++lit;
        ASSERT_GT (lit, (int) bar.getX() + 10);
        std::vector<juce::Rectangle<int>> texts { { 0, 0, c.size.x, (int) std::floor (bar.getY()) - kTextClearance } };
        auto corners = texts;
        for (const auto x : { bar.getX(), (float) lit })
            for (const auto y : { bar.getY(), bar.getBottom() })
                corners.push_back (juce::Rectangle<float> (x - kCornerReach, y - kCornerReach, 2.0f * kCornerReach, 2.0f * kCornerReach).getSmallestIntegerContainer());

        const auto beforeBar = withAreasCleared (before, texts), cpuBar = withAreasCleared (cpu, texts);
        EXPECT_LE (largestChannelDifference (withAreasCleared (before, corners), withAreasCleared (cpu, corners)), RectangleGlow::kDropShadowTolerance);
        EXPECT_LE (largestChannelDifference (beforeBar, cpuBar), kCornerTolerance);
        EXPECT_LT (meanDifference (beforeBar, cpuBar), 0.1);
    }
}

TEST (VuMeterPaint, AColourMappedBarFollowsANewMapSizeAndScaleAsAFreshMeterPaintsIt)
{
    // One meter keeps its gradient's picture from paint to paint; each step changes what shapes
    // it, and the frame must be what a meter that never painted before gives, and show the
    // colours the software device's rows take from the map.
    struct Step
    {
        int colorMap;
        juce::Point<int> size;
        float scale;
    };
    const Step steps[] { { 1, { 80, 200 }, 1.0f }, { 2, { 80, 200 }, 1.0f }, { 2, { 90, 160 }, 1.0f }, { 2, { 90, 160 }, 2.0f }, { 5, { 90, 160 }, 2.0f }, { 1, { 80, 200 }, 1.0f } };
    const WidgetPaint::Scope look (false, 1.0f, AccentPaint { kTestAccent, {} });
    CpuBoard cpu;
    SoftwareBoard device;
    TapFeeder keptFeed;
    VuMeterWidget kept (keptFeed.tap, cpu.board, noCompare());
    kept.setSize (80, 200);
    feedAndTick (keptFeed, kept, 0.6f);
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("map " + juce::String (step.colorMap) + ", " + step.size.toString() + ", scale " + juce::String (step.scale));
        TapFeeder freshFeed;
        VuMeterWidget fresh (freshFeed.tap, cpu.board, noCompare()), onDevice (freshFeed.tap, device.board, noCompare());
        for (auto* w : { &kept, &fresh, &onDevice })
        {
            w->colorMap = step.colorMap;
            w->setSize (step.size.x, step.size.y);
        }
        for (int i = 0; i < 120; ++i)
        {
            freshFeed.sine (330.0 + 20.0 * (i % 7), 800, 0.2f + 0.5f * (float) (i % 10) / 10.0f, 0.6f);
            fresh.audioTick();
            onDevice.audioTick();
        }
        const auto picture = analyserImage (kept, step.scale);
        EXPECT_EQ (largestChannelDifference (picture, analyserImage (fresh, step.scale)), 0);
        EXPECT_LT (meanDifference (picture, analyserImage (onDevice, step.scale)), 2.0);
    }
}

TEST (WaveformPaint, AGlowThatScrollsKeepsThePictureOfTheWholeEnvelopeBlurredAgain)
{
    // One widget painted every frame moves its glow and blurs only the columns that came in;
    // its twin, fed the same, paints once at the end and blurs the whole envelope. Within a
    // few 8-bit steps (the shrunk blur's grid falls differently on a part of the envelope), at
    // each speed, colouring, lane count and pixel scale.
    struct Case
    {
        const char* what;
        float speed;
        int colorMode, source2;
        float scale;
    };
    const Case cases[] {
        { "speed 1, accent", 1.0f, 0, WaveformWidget::kNone, 1.0f },
        { "speed 2.5, multi-band", 2.5f, 1, WaveformWidget::kNone, 1.0f },
        { "speed 4, two lanes, peak colours, scale 2", 4.0f, 3, WaveformWidget::kSide, 2.0f },
    };
    const ScopedFrameTime sixtieth (1.0 / 60.0);
    const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kTestAccent, {} });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TapFeeder feed;
        CpuBoard cpu;
        WaveformWidget scrolled (feed.tap, cpu.board, noCompare()), whole (feed.tap, cpu.board, noCompare());
        for (auto* w : { &scrolled, &whole })
        {
            w->setSize (300, 120);
            w->speed = c.speed;
            w->colorMode = c.colorMode;
            w->wfSource2 = c.source2;
        }
        for (int i = 0; i < 150; ++i)
        {
            feed.sine (220.0 + 30.0 * (i % 5), 800, 0.1f + 0.8f * (float) ((i * 7) % 11) / 11.0f, 0.5f);
            scrolled.audioTick();
            whole.audioTick();
            analyserImage (scrolled, c.scale);
        }
        const auto moved = analyserImage (scrolled, c.scale), fresh = analyserImage (whole, c.scale);
        EXPECT_LE (largestChannelDifference (moved, fresh), 3);
        const auto flat = [&]
        {
            const WidgetPaint::Scope off (false, 1.0f, AccentPaint { kTestAccent, {} });
            return analyserImage (whole, c.scale);
        }();
        EXPECT_GT (meanDifference (fresh, flat), 0.5); // the glow is there to compare
    }
}

TEST (MeterPaint, BothPathsDrawTheCorrelationBarTowardsItsSignAndTheClipDotAtTheMetersTop)
{
    const auto near = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24 && std::abs (a.getBlue() - b.getBlue()) < 24; };
    TapFeeder probeFeed;
    CpuBoard probeBoard;

    // The correlation bar grows from the strip's middle: right for +1 (in phase), left for -1.
    {
        StereometerWidget probe (probeFeed.tap, probeBoard.board, noCompare());
        probe.setSize (220, 240);
        probe.mode = StereometerWidget::kScaled;
        const auto strip = probe.geometry().strip.toNearestInt();
        for (const auto rightScale : { 1.0f, -1.0f })
        {
            const auto [cpu, gpu] = bothPaths<StereometerWidget> ("stereometer", "bar" + juce::String (rightScale), false, { 220, 240 }, rightScale, [] (StereometerWidget& w)
                                                                  { w.mode = StereometerWidget::kScaled; });
            ASSERT_TRUE (cpu.isValid() && gpu.isValid());
            for (const auto& [path, image] : { std::pair { "cpu", cpu }, std::pair { "device", gpu } })
            {
                SCOPED_TRACE (juce::String (path) + (rightScale > 0.0f ? ", in phase" : ", inverted"));
                int leftHalf = 0, rightHalf = 0;
                for (int y = strip.getY(); y < strip.getBottom(); ++y)
                    for (int x = strip.getX(); x < strip.getRight(); ++x)
                        if (near (image.getPixelAt (x, y), juce::Colour (kTestAccent)))
                            (x < strip.getCentreX() ? leftHalf : rightHalf) += 1;
                EXPECT_GT (rightScale > 0.0f ? rightHalf : leftHalf, 50);
                EXPECT_EQ (rightScale > 0.0f ? leftHalf : rightHalf, 0);
            }
        }
    }

    // A peak at full scale lights the clip dot at the top of the meter; a peak well below leaves it out.
    {
        VuMeterWidget probe (probeFeed.tap, probeBoard.board, noCompare());
        probe.setSize (80, 200);
        const auto inner = probe.layout().front().inner;
        const auto dot = juce::Point<float> (inner.getCentreX(), inner.getY() + 5.0f).toInt();
        const auto danger = AnalyserLook::coloursFor (probe).danger;
        for (const auto amplitude : { 1.0f, 0.5f })
        {
            const auto [cpu, gpu] = bothPaths<VuMeterWidget> (
                "vuMeter", "clip" + juce::String (amplitude), false, { 80, 200 }, 1.0f, [] (VuMeterWidget&) {}, [amplitude] (TapFeeder& feed, VuMeterWidget& w)
                {
                                                                  for (int i = 0; i < 30; ++i)
                                                                  {
                                                                      feed.sine (441.0, 800, amplitude);
                                                                      w.audioTick();
                                                                  } });
            ASSERT_TRUE (cpu.isValid() && gpu.isValid());
            for (const auto& [path, image] : { std::pair { "cpu", cpu }, std::pair { "device", gpu } })
            {
                SCOPED_TRACE (juce::String (path) + ", amplitude " + juce::String (amplitude));
                EXPECT_EQ (near (image.getPixelAt (dot.x, dot.y), danger), amplitude == 1.0f) << image.getPixelAt (dot.x, dot.y).toDisplayString (true);
            }
        }
    }
}

namespace
{
/** The widget painted over a coloured gradient, under a clip that keeps two bands and an origin
    moved by a few pixels, as a window paints it; through a clip to a path the renderer's own
    image drawing is used, which the clip's shape does not change inside it. */
juce::Image paintedOverGradient (juce::Component& widget, bool throughPath)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth() + 20, widget.getHeight() + 10, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff204060), 0.0f, 0.0f, juce::Colour (0x80e0a020), (float) image.getWidth(), (float) image.getHeight(), false));
    g.fillAll();
    g.setOrigin ({ 7, 3 });
    juce::RectangleList<int> bands ({ 0, 0, widget.getWidth(), widget.getHeight() / 3 });
    bands.add ({ 5, widget.getHeight() / 2, widget.getWidth() - 9, widget.getHeight() / 2 });
    if (throughPath)
        g.reduceClipRegion (bands.toPath());
    else
        g.reduceClipRegion (bands);
    widget.paint (g);
    return image;
}
} // namespace

// The spectrogram's ring and the spectrum's frame are laid straight onto the renderer's pixels
// where it draws whole pixels: the picture is the one its own image drawing gives, bit for bit.
TEST (AnalyserPaint, ImagesLaidOntoTheRenderersPixelsGiveItsOwnBits)
{
    const TickedAnalyser::Maker makers[] {
        [] (TickedAnalyser& a)
        { return std::make_unique<SpectrogramWidget> (a.feed.tap); },
        [] (TickedAnalyser& a)
        { return std::make_unique<SpectrumWidget> (a.feed.tap, a.cpu.board, noCompare(), a.clocks()); },
    };
    for (size_t which = 0; which < std::size (makers); ++which)
    {
        SCOPED_TRACE (which == 0 ? "spectrogram" : "spectrum");
        TickedAnalyser rig (makers[which]);
        const WidgetPaint::Scope look (true, 1.0f, AccentPaint {});
        // Enough lines that the spectrogram's ring wraps part of the way round.
        for (int t = 0; t < 70; ++t)
        {
            rig.feed.sine (300.0 + 40.0 * t, 800, 0.6f, 0.8f);
            rig.tick();
        }
        const auto laid = paintedOverGradient (*rig.widget, false), drawn = paintedOverGradient (*rig.widget, true);
        EXPECT_EQ (largestChannelDifference (laid, drawn), 0);
        EXPECT_GT (meanDifference (laid, paintedOverGradient (rig.parent, false)), 1.0); // the widget drew something
    }
}
