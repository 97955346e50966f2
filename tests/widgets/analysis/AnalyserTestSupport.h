#pragma once

#include "canvas/FrameClock.h"
#include "engine/audio/AudioTap.h"
#include "look/fx/SoftwareBoard.h"
#include "support/LookContextParent.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"
#include "widgets/analysis/MeterCompare.h"
#include "widgets/analysis/SpectrumWidget.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Writes generated signals into a real tap, as the audio thread would, in blocks. */
struct TapFeeder
{
    explicit TapFeeder (double rate = 48000.0) { tap.setSampleRate (rate); }

    /** Appends frames of a sine (amplitude, frequency) continuing its phase; right = left unless
        `right` is given as a scale. */
    void sine (double hz, int frames, float amplitude = 0.8f, float rightScale = 1.0f)
    {
        block (frames, [&] (int)
               {
                   const auto v = amplitude * (float) std::sin (phase);
                   phase += juce::MathConstants<double>::twoPi * hz / rate();
                   return std::pair { v, v * rightScale }; });
    }

    /** Appends frames of one constant value on both channels. */
    void constant (float value, int frames)
    {
        block (frames, [&] (int)
               { return std::pair { value, value }; });
    }

    /** Appends a ramp from `from` to `to` over the frames, left only; right is its negation. */
    void ramp (float from, float to, int frames)
    {
        block (frames, [&] (int i)
               {
                   const auto v = from + (to - from) * (float) i / (float) juce::jmax (1, frames - 1);
                   return std::pair { v, -v }; });
    }

    template <typename Generator>
    void block (int frames, Generator&& next)
    {
        left.resize ((size_t) frames);
        right.resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            std::tie (left[(size_t) i], right[(size_t) i]) = next (i);
        tap.write (left.data(), right.data(), frames);
    }

    double rate() const { return tap.sampleRate.load(); }

    AudioTap tap;
    double phase = 0.0;
    std::vector<float> left, right;
};

/** Sets the frame clock for a test and puts the 60 Hz step back afterwards. */
struct ScopedFrameTime
{
    explicit ScopedFrameTime (double seconds) { FrameClock::frameDt = seconds; }
    ~ScopedFrameTime() { FrameClock::frameDt = FrameClock::kStepSeconds; }
};

/** A comparison dump of its own, writing into a folder the test names. */
struct TestCompare
{
    explicit TestCompare (juce::String folder, juce::String skip = "1")
        : vars { { "TONARIUM_METER_COMPARE", std::move (folder) }, { "TONARIUM_METER_COMPARE_SKIP", std::move (skip) } }
        , compare ([this] (const char* name)
                   { return vars.count (name) > 0 ? vars[name] : juce::String(); })
    {
    }

    std::map<juce::String, juce::String> vars;
    MeterCompare compare;
};

/** A dump that never captures. */
inline MeterCompare& noCompare()
{
    static MeterCompare none ([] (const char*)
                              { return juce::String(); });
    return none;
}

/** Our software device, failing every meter pass while `fail` is set. */
class FailingOnDemandDevice final : public GpuFx::Device
{
public:
    explicit FailingOnDemandDevice (bool& failFlag)
        : fail (failFlag)
    {
    }

    juce::String name() const override { return "failing on demand"; }
    juce::String prepare() override { return inner.prepare(); }
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float sigma) override { return inner.makeBlur (sigma); }
    juce::String prepareMeters() override { return inner.prepareMeters(); }
    bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend) override
    {
        return ! fail && inner.drawQuads (target, instances, count, texture, cellU, blend);
    }
    bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output) override
    {
        return ! fail && inner.combineMeter (picture, glows, params, output);
    }

private:
    bool& fail;
    SoftwareDevice inner;
};

/** A switchboard over the failing-on-demand device, switched on. */
struct FailingBoard
{
    bool fail = false;
    GpuFx::Switchboard board { [] (const char* name)
                               { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                               [this]() -> std::unique_ptr<GpuFx::Device>
                               { return std::make_unique<FailingOnDemandDevice> (fail); } };
};

/** A switchboard that never selects a device: every paint takes the CPU path. */
struct CpuBoard
{
    GpuFx::Switchboard board { [] (const char*)
                               { return juce::String(); },
                               []() -> std::unique_ptr<GpuFx::Device>
                               { return nullptr; } };
};

/** One analyser over its own tap, in a context that steps one frame unit per tick, its clocks
    (where it reads any) a sixtieth of a second apart per tick. The test feeds the tap. */
struct TickedAnalyser
{
    using Maker = std::function<std::unique_ptr<VizWidget> (TickedAnalyser&)>;

    explicit TickedAnalyser (const Maker& make)
    {
        parent.context.setFramePace (LookContext::FramePace::fixedStep);
        parent.setSize (300, 200);
        widget = make (*this);
        widget->setSize (300, 200);
        parent.addAndMakeVisible (*widget);
        parent.setVisible (true);
    }

    /** Moves the clocks on by a sixtieth of a second and ticks the widget. */
    void tick()
    {
        hiResMs += 1000.0 / 60.0;
        millis = (juce::uint32) hiResMs;
        widget->audioTick();
    }

    SpectrumWidget::Clocks clocks()
    {
        return { [this]
                 { return hiResMs; },
                 [this]
                 { return millis; } };
    }

    CpuBoard cpu;
    TapFeeder feed { 48000.0 };
    double hiResMs = 5000.0;
    juce::uint32 millis = 5000;
    LookContextParent parent;
    std::unique_ptr<VizWidget> widget;
};

/** The component painted into a fresh image of its size at a scale, over a background. */
inline juce::Image analyserImage (juce::Component& c, float scale = 1.0f, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

/** Mean absolute difference of the two images' channels, 0..255. */
inline double meanDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 255.0;
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

/** Writes a picture as PNG, for a person to look at beside the test's figures. */
inline void writePicture (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

/** A picture painted by an earlier version of the code, kept beside the tests. */
inline juce::Image glowBefore (const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (TestPaths::sourceFolder().getChildFile ("tests/widgets/analysis/fixtures/glow-before").getChildFile (name + ".png"));
}

/** The folder, emptied, in which a test keeps its pictures for a person to look at. */
inline juce::File analyserOutput (const juce::String& name)
{
    auto folder = TestPaths::buildFolder().getChildFile ("test-output/analysers/" + name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** A glowing frame to hold against the picture `glowBefore` keeps: the same frame unlit, where
    there is one, shows that the glow is there; areas left out are not compared. */
struct GlowFrame
{
    juce::Image lit, unlit;
    std::vector<juce::Rectangle<int>> leftOut;
};

/** The frame within `largest` 8-bit steps of the earlier picture at any channel and under `mean`
    steps on average, outside the areas left out; lit and unlit more than four times that mean
    apart. The lit frame is written into the folder. */
inline void expectTheGlowBefore (const juce::String& fixture, const GlowFrame& frame, int largest, double mean, const juce::File& folder)
{
    writePicture (frame.lit, folder.getChildFile (fixture + ".png"));
    const auto before = glowBefore (fixture);
    if (before.getBounds() != frame.lit.getBounds())
    {
        ADD_FAILURE() << "no earlier picture of this size";
        return;
    }
    const auto kept = withAreasCleared (before, frame.leftOut), painted = withAreasCleared (frame.lit, frame.leftOut);
    EXPECT_LE (largestChannelDifference (kept, painted), largest);
    EXPECT_LT (meanDifference (kept, painted), mean);
    if (frame.unlit.isValid())
        EXPECT_GT (meanDifference (frame.lit, frame.unlit), 4.0 * mean); // the glow is there to compare
}
