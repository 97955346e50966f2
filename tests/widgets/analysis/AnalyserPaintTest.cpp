#include "AnalyserTestSupport.h"

#include "look/WidgetPaint.h"
#include "support/CapturedLog.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 kTestAccent = 0xFF40C0FF;

/** Feeds a sine through enough ticks for a scope's trace and a waveform's history. */
template <typename Widget>
void feedAndTick (TapFeeder& feed, Widget& widget)
{
    for (int i = 0; i < 120; ++i)
    {
        feed.sine (330.0 + 20.0 * (i % 7), 800, 0.2f + 0.5f * (float) (i % 10) / 10.0f);
        widget.audioTick();
    }
}

/** The device's picture and the forced-CPU paint of one frame, through the comparison dump. */
template <typename Widget>
std::pair<juce::Image, juce::Image> bothPaths (const char* captureName, int colorMode, bool glow)
{
    const auto folder = analyserOutput (juce::String (captureName) + "-" + juce::String (colorMode) + (glow ? "-glow" : "-flat"));
    TestCompare dump (folder.getFullPathName(), "1");
    SoftwareBoard device;
    TapFeeder feed;
    Widget widget (feed.tap, device.board, dump.compare);
    widget.setSize (300, 120);
    widget.colorMode = colorMode;
    feedAndTick (feed, widget);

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
        const auto [cpu, gpu] = bothPaths<Widget> (captureName, c.colorMode, c.glow);
        ASSERT_TRUE (cpu.isValid() && gpu.isValid());
        EXPECT_LT (meanDifference (cpu, gpu), c.tolerance);
    }
}

template <typename Widget>
void expectAFailureReportedOnceAndTheCpuPicture (const char* failureName)
{
    CapturedLog log;
    FailingBoard failing;
    CpuBoard cpu;
    TapFeeder feed;
    Widget onDevice (feed.tap, failing.board, noCompare());
    Widget onCpu (feed.tap, cpu.board, noCompare());
    onDevice.setSize (240, 100);
    onCpu.setSize (240, 100);
    for (int i = 0; i < 60; ++i)
    {
        feed.sine (440.0, 800, 0.7f);
        onDevice.audioTick();
        onCpu.audioTick();
    }
    const WidgetPaint::Scope look (true, 1.0f, AccentPaint { kTestAccent, {} });

    const auto working = analyserImage (onDevice);
    EXPECT_EQ (log.countContaining ("disabled"), 0);

    failing.fail = true;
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
