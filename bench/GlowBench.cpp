// Glow halos and the small note displays, painted on the message thread. Budget: a 60 Hz frame
// (16.7 ms) for everything a window paints; a steady glow must cost a small fraction of it (one
// image draw). Baselines: filling the same shape without glow; the cold render (blur included)
// shows what the cache saves.
#include "BenchGui.h"

#include "look/HarmoFonts.h"
#include "look/MiniKeyboard.h"
#include "look/WidgetPaint.h"
#include "look/glow/Halo.h"
#include "widgets/harmony/ChromaticStrip.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

namespace
{
const juce::Colour kColourA (0xFF3FB5FF), kColourB (0xFFFF5B5B);

juce::Path keyShape (float size)
{
    juce::Path p;
    p.addRoundedRectangle (64.0f, 64.0f, size, size * 2.0f, 3.0f);
    return p;
}

Bloom::Profile profileArg (const benchmark::State& state)
{
    return (Bloom::Profile) state.range (0);
}

void fillOnlyBaseline (benchmark::State& state)
{
    ensureGuiForBench();
    juce::Image target (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (target);
    const auto shape = keyShape ((float) state.range (1));
    for (auto _ : state)
    {
        g.setColour (kColourA);
        g.fillPath (shape);
        benchmark::DoNotOptimize (target.getPixelAt (70, 70));
    }
}

// Every iteration blurs: an empty cache and a new halo.
void haloCold (benchmark::State& state)
{
    ensureGuiForBench();
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    juce::Image target (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (target);
    const auto size = (float) state.range (1);
    const auto shape = keyShape (size);
    for (auto _ : state)
    {
        BlurMaskCache::shared().clear();
        Bloom::Halo halo (profileArg (state));
        halo.render (g, shape, kColourA, size, 1.0f);
    }
}

// A key-shaped halo of the benchmark's profile and size over a small target, rendered once.
struct HaloBench
{
    explicit HaloBench (const benchmark::State& state)
        : size ((float) state.range (1))
        , shape (keyShape (size))
        , halo (profileArg (state))
    {
        ensureGuiForBench();
        halo.render (g, shape, kColourA, size, 1.0f);
    }

    WidgetPaint::Scope scope { true, 1.0f, AccentPaint {} };
    juce::Image target { juce::Image::ARGB, 256, 256, true };
    juce::Graphics g { target };
    float size;
    juce::Path shape;
    Bloom::Halo halo;
};

// A steady glow: the kept image is drawn again.
void haloCached (benchmark::State& state)
{
    HaloBench bench (state);
    for (auto _ : state)
        bench.halo.render (bench.g, bench.shape, kColourA, bench.size, 1.0f);
}

// The colour changes every paint: the masks are kept, the layers are coloured again.
void haloColourOnly (benchmark::State& state)
{
    HaloBench bench (state);
    bool flip = false;
    for (auto _ : state)
    {
        bench.halo.render (bench.g, bench.shape, flip ? kColourB : kColourA, bench.size, 1.0f);
        flip = ! flip;
    }
}

void haloArgs (benchmark::internal::Benchmark* b)
{
    for (auto profile : { Bloom::Profile::Key, Bloom::Profile::Cell, Bloom::Profile::Bar })
        for (int size : { 24, 48 })
            b->Args ({ (int) profile, size });
    b->ArgNames ({ "profile", "size" });
    b->Unit (benchmark::kMicrosecond);
}

// A glow over a whole 1920 × 1080 window: the shape fills it but for a margin, with the area
// and feather a full-window widget would use.
void fullWindow (benchmark::State& state, bool cold)
{
    ensureGuiForBench();
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    juce::Image target (juce::Image::ARGB, 1920, 1080, true);
    juce::Graphics g (target);
    juce::Path shape;
    shape.addRoundedRectangle (80.0f, 80.0f, 1760.0f, 920.0f, 12.0f);
    auto halo = std::make_unique<Bloom::Halo> (Bloom::Profile::Bar);
    auto setUp = [&]
    {
        halo = std::make_unique<Bloom::Halo> (Bloom::Profile::Bar);
        halo->area = { 0, 0, 1920, 1080 };
        halo->feather = 24;
    };
    setUp();
    halo->render (g, shape, kColourA, 48.0f, 1.0f);
    for (auto _ : state)
    {
        if (cold)
        {
            BlurMaskCache::shared().clear();
            setUp();
        }
        halo->render (g, shape, kColourA, 48.0f, 1.0f);
    }
}

void fullWindowCold (benchmark::State& state)
{
    fullWindow (state, true);
}

void fullWindowCached (benchmark::State& state)
{
    fullWindow (state, false);
}

void miniKeyboardPaint (benchmark::State& state)
{
    ensureGuiForBench();
    MiniKeyboard keyboard;
    keyboard.setBounds (0, 0, 300, 60);
    keyboard.octaves = 3;
    keyboard.setVoicing ({ 0, 4, 7, 10, 14, 17, 21, 26, 31 });
    juce::Image target (juce::Image::ARGB, 300, 60, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        keyboard.paint (g);
    }
    state.SetLabel ("36 keys, 9 lit");
}

void chromaticStripPaint (benchmark::State& state)
{
    ensureGuiForBench();
    const bool glow = state.range (0) != 0;
    const AccentPaint gradient { 0xFFFF5B5B, { { 0.0f, 0xFFFF5B5B }, { 1.0f, 0xFF3DDC8A } } };
    WidgetPaint::Scope scope (glow, 1.0f, state.range (1) != 0 ? gradient : AccentPaint {});
    ChromaticStrip strip;
    strip.setBounds (0, 0, 285, 100);
    strip.pitchClasses = { 0, 4, 7, 10 };
    juce::Image target (juce::Image::ARGB, 285, 100, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        strip.paint (g);
    }
}
// The circle of fifths' polygon glow at 1080p's circle size, a new chord every paint (no shape
// the mask cache holds): arg 0 blurs the stroked path, 1 works it out from the segments.
void circlePolygonGlow (benchmark::State& state)
{
    ensureGuiForBench();
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    constexpr int kSide = 460;
    juce::Image target (juce::Image::ARGB, kSide, kSide, true);
    juce::Graphics g (target);
    Bloom::Halo halo (Bloom::Profile::Node);
    halo.area = target.getBounds();
    const auto radius = 0.068f * (float) kSide, ring = 0.5f * (float) kSide - 1.2f * radius - 8.0f;
    halo.feather = juce::roundToInt (0.8f * radius);
    const auto centre = [&] (int position)
    {
        const auto angle = ((float) position / 6.0f - 0.5f) * juce::MathConstants<float>::pi;
        return juce::Point<float> (0.5f * (float) kSide + ring * std::cos (angle), 0.5f * (float) kSide + ring * std::sin (angle));
    };
    std::vector<juce::Line<float>> segments;
    juce::Path path;
    int chord = 0;
    for (auto _ : state)
    {
        // Every set of three to five positions in turn: thousands of different polygons.
        do
            chord = (chord + 1) % 4096;
        while (juce::countNumberOfBits ((juce::uint32) chord) < 3 || juce::countNumberOfBits ((juce::uint32) chord) > 5);
        std::vector<int> lit;
        for (int j = 0; j < 12; ++j)
            if ((chord >> j) & 1)
                lit.push_back (j);
        segments.clear();
        path.clear();
        for (size_t i = 0; i < lit.size(); ++i)
        {
            segments.emplace_back (centre (lit[i]), centre (lit[(i + 1) % lit.size()]));
            path.startNewSubPath (segments.back().getStart());
            path.lineTo (segments.back().getEnd());
        }
        if (state.range (0) == 0)
            halo.render (g, path, kColourA, 0.8f * radius, juce::PathStrokeType (2.0f));
        else
            halo.renderSegments (g, segments, kColourA, 0.8f * radius, 2.0f);
        benchmark::DoNotOptimize (target.getPixelAt (kSide / 2, 20));
    }
    state.SetLabel (state.range (0) == 0 ? "blurred from the stroked path" : "worked out from the segments");
}
} // namespace

BENCHMARK (fillOnlyBaseline)->Apply (haloArgs);
BENCHMARK (haloCold)->Apply (haloArgs);
BENCHMARK (haloCached)->Apply (haloArgs);
BENCHMARK (haloColourOnly)->Apply (haloArgs);
BENCHMARK (circlePolygonGlow)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullWindowCold)->Unit (benchmark::kMillisecond);
BENCHMARK (fullWindowCached)->Unit (benchmark::kMillisecond);
BENCHMARK (miniKeyboardPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (chromaticStripPaint)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 1, 1 })->ArgNames ({ "glow", "gradient" })->Unit (benchmark::kMicrosecond);
