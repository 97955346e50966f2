// The analysers' frame: one audioTick and one paint of a 600 × 300 widget at pixel scale 1 and 2,
// over 600 frames of a tone-and-noise mix in the tap. Budget: 2 ms per widget and frame on the
// CPU path (mean and p99 as counters); the software device's figure is measured beside it.
// Paint reuses its own lists, but JUCE's fills and paths allocate: allocs/paint reports how
// often, rather than a test asserting none. Each later analyser adds its widget below. The
// loudness meter's worst tick, 32768 new frames through the K-weighting, is measured on its own.
// The spectrum is measured per shape at its automatic order and at order 14, and beside it the
// time of one real-only forward transform per order, 10 to 14, through JUCE's own engine and
// through `RealFft` (FFTW), the analysers' engine.
// Baseline (Release, CPU path, scale 1, measured on a shared 8-core machine at load 10 to 14):
// bars 1.0 ms with glow, 1.7 ms at order 14; curve and both 1.95 ms without glow, 4.9 and 5.9 ms
// with it, 7.9 ms at order 14 (the five glow strokes of a jagged curve are JUCE path fills, most
// of the frame). JUCE's FFT per transform: 22, 50, 105, 241 and 390 µs for orders 10 to 14.
// The spectrogram (Release, pinned to two cores, taskset -c 6,7, the machine at load 25 to 30),
// mean frame: Classic 0.86 ms at order 12; Sharp 2.0 to 2.5 ms at order 12, 3.6 ms at 13, 7.2 ms at
// 14 (its tick alone: 1.1, 2.4 and 5.1 ms of CPU, twelve transforms each). Seven analysers in a
// frame without glow: 8.8 to 10.2 ms, with glow about 53 ms (glow painting, not transforms).
// Glow, CPU ms a frame at scale 1 (and 2), accent colour, pinned to one core at load 10 to 30:
// oscilloscope 4.6 (15.2), waveform 5.9 (19.9), VU meter 10.3 (40.4) while each glow layer was
// blended in turn over an image as large as the blur's reach; 4.2 (12.7), 4.5 (16.1) and 6.9
// (20.1) with the layers laid in one pass and a plain area glow cut to its area. With the VU
// bars' glow worked out from the rectangles and the waveform's glow moved with its picture
// (alternating runs on one core at load 20 to 25, CPU ms, before → after): waveform 5.3–5.8 →
// 1.8 (19.4–20.0 → 6.1–6.6 at scale 2; multi-band 5.8–6.0 → 2.1–2.3), VU 5.2–6.4 → 1.7–1.9
// (21–26 → 6.5–6.9 at scale 2; Magma, whose tint is laid every frame, 6.7–8.7 → 3.9–4.1).
// Instructions a frame at scale 1 (callgrind, tick and paint): VU with a colour map 28.7 M before
// its tint was laid with the glow, 18.3 M after; loudness 13.4 M on average while each change of
// level blurred the bar's rounded path again (a sixth of the frames, 17 M more each), 11.0 M
// with its rectangle's glow worked out.
// The glows composed down each column in vector loops (GCC without floating-point traps), scale
// 1, glow on, instructions a frame of tick and paint (callgrind, the frame clock above), before →
// after: scope 18.1 → 14.4 M (its worked-out glow 8.8 → 5.7 M); analyser curve 21.1 → 20.0 M,
// both 18.0 → 16.9 M, at order 14 28.5 → 27.2 M and 26.1 → 24.8 M (the curve's glow 5.2 → 4.1 M);
// bars unchanged at 8.1 and 14.7 M; VU with a colour map 19.9 → 16.2 M (its glow 10.2 → 6.5 M).
// What stays: the panel's blend (2.8 M at 600 × 300), the curve's fill and strokes through JUCE's
// edge tables (about 9 M) and, at order 14, the tick (6.4 M, 4.3 M of it the transform).
// The curve's area and line and the peak ghost laid column by column with the glow, into one
// image over the kept panel and guides, blended once (callgrind, tick and paint, scale 1, glow,
// instructions a frame before → after): curve 20.0 → 14.1 M, both 16.9 → 12.4 M, bars 8.1 →
// 7.4 M; at order 14 27.2 → 20.0, 24.8 → 18.6 and 14.7 → 13.3 M. What stays: the glow's
// distances (about 4 M), the one blend of the frame (3.6 M at 600 × 300), the ghost (1.2 M)
// and at order 14 the tick (6.4 M).
// Each column's rows composed in one vector loop before their blends, and the bins' magnitudes
// without a call to hypot (callgrind, tick and paint, scale 1, glow, instructions a frame before
// → after): curve 14.09 → 13.31 M, both 12.44 → 12.19 M; at order 14 20.03 → 19.10 M and
// 18.59 → 18.24 M (laying glow, area, line and ghost 8.4 → 7.5 M). Mean and p99 ms at order
// 14, four alternating runs on one core at load 3 to 6: curve 1.77-2.29 / 2.46-2.90 →
// 1.70-2.01 / 2.04-2.73, both 1.69-2.18 / 2.02-3.37 → 1.65-1.97 / 2.00-2.81.
// The analyser's tick and plot in vector lanes: levels from a polynomial logarithm (within three
// float steps of the library's), the bins' fall and hold without a branch per bin, each column's
// highest bin from heights worked out four at a time, the highlight, and the record of what the
// picture is drawn from written in place (callgrind, tick and paint, scale 1, glow, instructions
// a frame before → after): bars 7.36 → 6.91 M, curve 13.31 → 12.86 M, both 12.19 → 11.74 M; at
// order 14 13.15 → 11.37, 19.10 → 17.31 and 18.24 → 16.46 M (the tick 6.36 → 5.25 M, the plot
// 0.89 → 0.25 M). Mean / p99 ms at order 14, medians of five alternating runs on one core at
// load 10 to 12: bars 1.49 / 1.80 → 1.20 / 1.47, curve 2.27 / 3.04 → 2.08 / 2.57, both 2.19 /
// 2.67 → 1.84 / 2.31. What stays at order 14: the transform (4.3 M), the glow, area and ghost
// laid column by column (7.5 M of the curve's frame) and the one blend of the frame (3.6 M; the
// panel is translucent, so the frame is never opaque and cannot be copied instead).
// At scale 2 the scope's and the waveform's glows laid a pixel per 2 × 2 device pixels and
// expanded bilinearly (callgrind, tick and paint, instructions a frame, before → after): scope
// with glow, accent 49.1 → 31.1 M, Magma 52.5 → 32.2 M; waveform with glow, accent 32.0 → 30.3 M,
// multi-band 43.1 → 33.2 M, Magma 43.1 → 33.2 M; every frame without glow and the scope's
// multi-band trace (no glow on the CPU) unchanged, 12.8 to 22.2 M. What stays at scale 2: the
// panel, 10.9 M (JUCE blends its 720,000 translucent pixels one at a time), the scope's stroked
// trace 4.7 M, the glow's one blend 3.3 to 4.6 M and its expansion 3.9 to 5.8 M. Mean and p99 ms,
// two alternating runs on one core at load 4 to 7, before → after: scope with glow, accent
// 3.94-8.31 / 4.93-12.89 → 2.71-2.73 / 3.19-3.52, Magma 4.23-4.35 / 5.09-8.87 → 2.71-3.31 /
// 3.42-4.32; waveform with glow, accent 2.41-2.50 / 3.36-3.50 → 2.10-2.43 / 2.79-3.40,
// multi-band 3.17-3.18 / 4.52-4.61 → 2.31-2.47 / 2.95-3.11.
// The scope's stroked trace at scale 2 cost 10 to 90 ms in a few frames of the mix (0, 1, 36,
// 56, 71, 73), not in instructions: its edge table, some 400 edges a row over 600 rows, grew to a
// new largest size there (1.8 to 3.8 MB), fresh pages faulted in at tens of µs each on this
// virtual machine. Stroked in bands of 128 columns clipped to the trace's height, every table
// stays small: page faults of a 600-frame run 8,090 → 5,440 at scale 2 (5,790 → 4,800 at
// scale 1), instructions a frame of tick and paint 16.29 → 16.31 M at scale 2, 6.25 → 6.33 M
// at scale 1. Mean and p99 ms, CPU, alternating runs on one core at load 3 to 10, before → after:
// scale 2, accent 1.68-2.34 / 4.4-10.6 → 1.58-2.13 / 2.26-3.22, with glow 3.64-4.34 / 6.5-14.6
// → 3.32-3.82 / 3.92-4.70, Magma 1.87-2.44 / 3.2-12.1 → 2.00-2.16 / 3.17-3.81, with glow
// 3.40-4.41 / 5.9-14.8 → 3.72-3.85 / 4.81-4.91; scale 1, accent 0.70-0.92 / 1.8-3.4 →
// 0.71-0.95 / 1.2-2.0.
// At scale 2 on the software renderer, the panel's rows between its corners blended straight
// into the target's pixels four at a time (SoftwareTarget, to the renderer's bits), the
// half-resolution glow expanded and blended in one pass, the row blends and the column glow's
// float loops in AVX2 copies chosen at load time (the same bits) and the grid tint laid without
// a branch (callgrind, tick and paint, instructions a frame, the whole run over 600, before →
// after): scope 16.5 → 7.9 M, multi-band 22.8 → 14.2 M, with glow 31.9 → 16.9 M; waveform with
// glow 31.0 → 16.3 M, multi-band 33.9 → 18.8 M; at scale 1 scope with glow 15.1 → 10.9 M,
// waveform multi-band with glow 14.0 → 11.4 M; loudness at scale 2 with glow 21.9 → 13.4 M; the
// frequency analyser's curve (scale 1 and 2) and the Sharp spectrogram unchanged. Mean / p99
// ms, CPU, three alternating runs on one core (taskset -c 5) at load 0.1 to 0.3, before → after:
// scope 1.59-1.74 / 2.33-2.73 → 0.89-0.95 / 1.34-1.58, multi-band 1.91-2.06 / 2.60-2.76 →
// 1.22-1.47 / 1.75-1.93, with glow 2.67-3.21 / 3.45-3.96 → 1.81-2.05 / 2.26-2.55; waveform
// 0.95-0.97 / 1.06-1.21 → 0.34-0.39 / 0.51-0.57, with glow 2.16-2.29 / 2.78-4.46 → 1.21-1.37 /
// 1.84-2.20, multi-band with glow 2.39-2.87 / 3.07-4.24 → 1.29-1.67 / 2.08-2.63. The scope and
// the waveform with glow stay near the budget on this machine. What stays in the scope's frame
// with glow: its stroked trace through JUCE's edge tables (4.7 M), the column glow (4.4 M), the
// glow's expansion and blend (4.0 M) and the panel (2.4 M, 1.8 M of it the blend of its rows).
// The scope's trace drawn straight into the software target, each device column split in four
// runs down its height with round joints, instead of JUCE's stroke in bands (callgrind, tick and
// paint, instructions a frame, the whole run over 600, before → after): scale 2 with glow,
// accent 16.94 → 14.28 M (the trace 4.74 → 2.02 M), Magma 18.09 → 15.07 M; scale 1 with glow,
// accent 10.93 → 9.10 M; the multi-band trace (per-column spans already) unchanged. JUCE's
// stroke allocated: 137 → 15 allocations a paint. Mean / p99 ms, CPU, three alternating runs on
// one core (taskset -c 5) at load 1.4 to 2.8, before → after: scale 2 with glow, accent
// 1.44-1.54 / 1.75-2.27 → 0.95-1.02 / 1.21-1.58, Magma 1.50-1.60 / 2.14-2.29 → 1.02-1.05 /
// 1.29-1.36; multi-band 1.08-1.10 / 1.47-1.55 and the waveform's frames (0.93-1.19 /
// 1.24-1.72) unchanged. What stays in the scope's frame with glow: the column glow (4.4 M), the
// glow's expansion and blend (4.0 M), the panel (2.4 M) and the trace (2.0 M); in the
// waveform's multi-band frame with glow (18.8 M): the glow's expansion and blend (6.1 M), its
// blurred masks of the scrolled shape (4.4 M), the tint by grid (2.3 M) and the panel (2.3 M).
// JUCE built for FFTW took 2.3, 4.2, 7.3, 15 and 36 µs a transform, but its wrapper allocates
// on each, which a tick may not. `RealFft` calls FFTW itself, planned once a size, in place in
// a buffer of its own, and allocates nothing: pinned to one core at load 31, JUCE's engine took
// 52, 136, 215, 354 and 569 µs for orders 10 to 14, `RealFft` 2.4, 5.8, 12.3, 27.3 and 51.5 µs.
// The spectrum's composed frame and the spectrogram's ring blended straight onto the software
// renderer's pixels (SoftwareTarget, to its bits) instead of through its image drawing, which
// blends one pixel at a time (callgrind, the whole run over 600, CPU, scale 1, instructions a
// frame before → after): spectrum curve with glow 18.1 → 11.4 M (its paint 16.8 → 10.0 M); Sharp
// spectrogram at order 12 12.1 → 5.3 M (its paint 8.0 → 1.3 M); seven analysers with glow 69.5 →
// 56.1 M (their paints 64.1 → 50.7 M).
// The column glow's rows worked eight at a time (its light, spread and composition had most of
// their rows in the compiler's one-float leftover loops), the curve glow's column blended four
// rows at a time through the software target's blend and its distances lowered eight at a time,
// every pixel the same (callgrind, tick and paint, whole run over 600 frames, CPU, scale 1,
// glow, instructions a frame before -> after): scope Magma 11.4 -> 7.6 M (the column glow 6.4 ->
// 2.6 M), spectrum curve 11.4 -> 8.9 M (the curve glow 7.0 -> 4.6 M). Mean / p99 ms, two
// alternating runs on one core (taskset -c 5) at load 11: scope Magma scale 1 1.14-1.20 /
// 1.93-2.03 -> 0.80-0.85 / 1.33-1.36, scale 2 1.75-1.79 / 2.75-2.88 -> 1.42-1.45 / 1.88-2.82;
// spectrum curve scale 1 1.38-1.42 / 1.90-2.76 -> 1.07-1.23 / 1.35-1.73, scale 2 4.77-4.86 /
// 6.2-6.5 -> 3.35-3.44 / 4.26-5.22, order 14 1.38-1.47 / 2.04-2.05 -> 1.20-1.22 / 1.57-1.62.
// What stays in the curve glow: its per-piece set-up and the strokes' four-lane loops (3.5 M);
// in the scope's: the halo's tint by row (0.7 M), finding its shown parts (0.5 M) and clears.
#include "BenchGui.h"
#include "FrameTimes.h"
#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "look/fx/SoftwareDevice.h"
#include "support/AllocationCounter.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/RealFft.h"
#include "widgets/analysis/SpectrogramAnalysis.h"
#include "widgets/analysis/SpectrogramWidget.h"
#include "widgets/analysis/SpectrumWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

namespace
{
constexpr int kWidth = 600, kHeight = 300;
constexpr int kFrames = 600;
constexpr int kFramesPerTick = 800; // 48 kHz at 60 frames a second
constexpr double kRate = 48000.0;
constexpr double kFrameMs = 1000.0 * kFramesPerTick / kRate;

enum class Path
{
    cpu = 0,
    device = 1
};

GpuFx::Switchboard& boardFor (Path path)
{
    static GpuFx::Switchboard cpu ([] (const char*)
                                   { return juce::String(); },
                                   []() -> std::unique_ptr<GpuFx::Device>
                                   { return nullptr; });
    static GpuFx::Switchboard device ([] (const char*)
                                      { return juce::String ("1"); },
                                      []() -> std::unique_ptr<GpuFx::Device>
                                      { return std::make_unique<SoftwareDevice>(); });
    return path == Path::cpu ? cpu : device;
}

MeterCompare& noDump()
{
    static MeterCompare none ([] (const char*)
                              { return juce::String(); });
    return none;
}

/** The tap with 600 frames' worth of a mix ahead: a bass, a mid tone and noise, swelling in turn. */
struct MixFeed
{
    MixFeed()
    {
        tap.setSampleRate (kRate);
        juce::Random random (11);
        const auto total = kFrames * kFramesPerTick;
        left.resize ((size_t) total);
        right.resize ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            const auto t = (double) i / kRate;
            const auto swell = [t] (double offset)
            { return (float) (0.5 + 0.5 * std::sin (t * 3.0 + offset)); };
            const auto bass = 0.5f * swell (0.0) * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t);
            const auto tone = 0.3f * swell (2.0) * (float) std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t);
            const auto noise = 0.2f * swell (4.0) * (random.nextFloat() * 2.0f - 1.0f);
            left[(size_t) i] = bass + tone + noise;
            right[(size_t) i] = bass + 0.5f * tone - 0.5f * noise;
        }
    }

    /** The frames of one tick, as the audio thread would have written them. */
    void write (int frame) { tap.write (left.data() + (size_t) frame * kFramesPerTick, right.data() + (size_t) frame * kFramesPerTick, kFramesPerTick); }

    AudioTap tap;
    std::vector<float> left, right;
};

/** The colour setting the second value of the colour argument selects: the multi-band colouring
    (scope, waveform, stereometer dots), Magma (VU); the loudness bar has none. */
void useColour (OscilloscopeWidget& w, int mode) { w.colorMode = mode; }
void useColour (WaveformWidget& w, int mode) { w.colorMode = mode; }
void useColour (VuMeterWidget& w, int mode) { w.colorMap = mode; }
void useColour (LoudnessWidget&, int) {}
void useColour (StereometerWidget& w, int mode) { w.dotMode = mode; }

/** An analyser on the path; the spectrogram has one path only, the CPU. The spectrum's clocks
    step a frame's time each tick, as the feed does, so it falls alike natively and under an
    instruction counter, and every run draws the same frames. */
template <typename Widget>
std::unique_ptr<Widget> makeAnalyser (AudioTap& tap, Path path)
{
    if constexpr (std::is_same_v<Widget, SpectrogramWidget>)
        return std::make_unique<Widget> (tap);
    else if constexpr (std::is_same_v<Widget, SpectrumWidget>)
    {
        SpectrumClocks clocks;
        clocks.highResolutionMs = [ms = 0.0]() mutable
        { return ms += kFrameMs; };
        clocks.milliseconds = [ms = juce::uint32 (0)]() mutable
        { return ms += (juce::uint32) kFrameMs; };
        return std::make_unique<Widget> (tap, boardFor (path), noDump(), clocks);
    }
    else
        return std::make_unique<Widget> (tap, boardFor (path), noDump());
}

/** Runs 600 frames of tick and paint through `configure`d widget and reports the frame times. */
template <typename Widget, typename Configure>
void measureFrames (benchmark::State& state, Path path, float scale, bool glow, Configure&& configure, const juce::String& label, const char* budget = "2 ms")
{
    ensureGuiForBench();
    MixFeed feed;
    auto made = makeAnalyser<Widget> (feed.tap, path);
    auto& widget = *made;
    widget.setSize (kWidth, kHeight);
    configure (widget);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale), true);
    const WidgetPaint::Scope look (glow, 1.0f, AccentPaint {});

    std::vector<double> frameMs;
    frameMs.reserve ((size_t) kFrames);
    std::size_t allocations = 0, paints = 0;
    for (auto _ : state)
    {
        frameMs.clear();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            feed.write (frame);
            const auto start = std::chrono::steady_clock::now();
            widget.audioTick();
            {
                juce::Graphics g (target);
                g.addTransform (juce::AffineTransform::scale (scale));
                const ScopedAllocationCount counted;
                widget.paintEntireComponent (g, false);
                allocations += counted.count();
                ++paints;
            }
            frameMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    reportFrameTimes (state, frameMs);
    state.counters["allocs/paint"] = (double) allocations / (double) juce::jmax<std::size_t> (1, paints);
    state.SetItemsProcessed (state.iterations() * kFrames);
    const auto full = juce::String (path == Path::cpu ? "CPU" : "software device") + ", scale " + juce::String ((int) scale) + (glow ? ", glow" : ", no glow")
                      + ", " + label + (path == Path::cpu ? "; budget " + juce::String (budget) + " a frame" : juce::String ("; beside the CPU figure"));
    state.SetLabel (full.toStdString());
}

template <typename Widget>
void analyserFrame (benchmark::State& state)
{
    const auto colorMode = (int) state.range (3);
    measureFrames<Widget> (
        state, (Path) state.range (0), (float) state.range (1), state.range (2) != 0, [colorMode] (Widget& w)
        { useColour (w, colorMode); },
        "colour " + juce::String (colorMode));
}

/** Path, pixel scale, glow, colour mode (0 accent, 1 multi-band). */
void analyserArgs (benchmark::internal::Benchmark* b)
{
    for (const auto path : { 0, 1 })
        for (const auto scale : { 1, 2 })
            for (const auto glow : { 0, 1 })
                for (const auto mode : { 0, 1 })
                    b->Args ({ path, scale, glow, mode });
}

/** The scope's and the waveform's colour-map setting (Magma, 2) on the CPU, at both scales, with
    and without glow: a gradient stroke and a tinted glow on the scope, colours by peak on the
    waveform. */
void mappedArgs (benchmark::internal::Benchmark* b)
{
    for (const auto scale : { 1, 2 })
        for (const auto glow : { 0, 1 })
            b->Args ({ 0, scale, glow, 2 });
}

/** The VU's other colour maps (Viridis to Neon) with glow on the CPU: each is a tint of the glow. */
void vuMapArgs (benchmark::internal::Benchmark* b)
{
    for (const auto scale : { 1, 2 })
        for (int map = 2; map < ColorMaps::names().size(); ++map)
            b->Args ({ 0, scale, 1, map });
}

/** Path, shape (0 bars, 1 curve, 2 both), order (0 automatic, else the order), glow, pixel scale. */
void spectrumFrame (benchmark::State& state)
{
    const auto shape = (int) state.range (1);
    const auto order = (int) state.range (2);
    const char* shapes[] { "bars", "curve", "both" };
    measureFrames<SpectrumWidget> (
        state, (Path) state.range (0), (float) state.range (4), state.range (3) != 0, [shape, order] (SpectrumWidget& w)
        {
                                       w.spectrumShape = shape;
                                       w.highlight.setMode (HighlightMap::level);
                                       if (order > 0)
                                       {
                                           w.autoFFT = false;
                                           w.spectrum().setFFTOrder (order);
                                       } },
        juce::String (shapes[shape]) + ", order " + (order > 0 ? juce::String (order) : juce::String ("auto (12 at 600 px)")));
}

void spectrumArgs (benchmark::internal::Benchmark* b)
{
    for (const auto path : { 0, 1 })
        for (const auto shape : { 0, 1, 2 })
            for (const auto order : { 0, 14 })
                for (const auto glow : { 0, 1 })
                    for (const auto scale : { 1, 2 })
                        b->Args ({ path, shape, order, glow, scale });
}

/** Mode (0 Classic, 1 Sharp), order: the spectrogram's tick and paint, a line a frame. */
void spectrogramFrame (benchmark::State& state)
{
    const auto sharp = state.range (0) != 0;
    const auto order = (int) state.range (1);
    measureFrames<SpectrogramWidget> (
        state, Path::cpu, 1.0f, false, [sharp, order] (SpectrogramWidget& w)
        {
                                           w.reassign = sharp;
                                           w.autoFft = false;
                                           w.fftOrder = order;
                                           w.ensureDsp (order); },
        juce::String (sharp ? "Sharp" : "Classic") + ", order " + juce::String (order),
        sharp ? "4 ms" : "2 ms");
}

/** Ticks the widget, without painting, after each frame of the mix, for the whole run. */
void tickAlone (benchmark::State& state, MixFeed& feed, VizWidget& widget)
{
    int frame = 0;
    for (auto _ : state)
    {
        feed.write (frame);
        frame = (frame + 1) % kFrames;
        widget.audioTick();
    }
    state.SetItemsProcessed (state.iterations());
}

/** Mode, order: the spectrogram's tick alone (read, analyse, write one line). */
void spectrogramTick (benchmark::State& state)
{
    ensureGuiForBench();
    MixFeed feed;
    SpectrogramWidget widget (feed.tap);
    widget.setSize (kWidth, kHeight);
    widget.reassign = state.range (0) != 0;
    widget.autoFft = false;
    widget.ensureDsp ((int) state.range (1));
    tickAlone (state, feed, widget);
    state.SetLabel (std::string (widget.reassign ? "Sharp" : "Classic") + ", N " + std::to_string (widget.analysis().size()) + ", 300 rows");
}

/** The spectrum widget's tick alone at order 14, for comparison with the spectrogram's. */
void spectrumTick (benchmark::State& state)
{
    ensureGuiForBench();
    MixFeed feed;
    SpectrumWidget widget (feed.tap, boardFor (Path::cpu), noDump());
    widget.setSize (kWidth, kHeight);
    widget.autoFFT = false;
    widget.spectrum().setFFTOrder ((int) state.range (0));
    tickAlone (state, feed, widget);
    state.SetLabel ("N " + std::to_string (widget.spectrum().size));
}

/** An order change: the transform's plans, windows and buffers made anew (a resize, an editor
    choice), back and forth between the order given and the one below it; the time per change. */
void spectrogramOrderChange (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    SpectrogramAnalysis dsp;
    auto up = true;
    for (auto _ : state)
    {
        dsp.prepare (up ? order : order - 1);
        up = ! up;
        benchmark::DoNotOptimize (dsp.size());
    }
    state.SetLabel ("spectrogram, N " + std::to_string (1 << (order - 1)) + " <-> " + std::to_string (1 << order));
}

/** Glow (0 off, 1 on): one of each analyser at 600 × 300, each ticked and painted in a frame, at
    its defaults on the CPU path. Budget: 8 ms a frame. */
void allAnalysersFrame (benchmark::State& state)
{
    ensureGuiForBench();
    MixFeed feed;
    std::vector<std::unique_ptr<VizWidget>> widgets;
    widgets.push_back (makeAnalyser<OscilloscopeWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<SpectrumWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<SpectrogramWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<WaveformWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<VuMeterWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<LoudnessWidget> (feed.tap, Path::cpu));
    widgets.push_back (makeAnalyser<StereometerWidget> (feed.tap, Path::cpu));
    for (auto& w : widgets)
        w->setSize (kWidth, kHeight);
    // The spectrogram's "Sharp", its costliest analysis, as the meter layout has it.
    if (auto* gram = dynamic_cast<SpectrogramWidget*> (widgets[2].get()))
        gram->reassign = true;
    juce::Image target (juce::Image::ARGB, kWidth, kHeight, true);
    const WidgetPaint::Scope look (state.range (0) != 0, 1.0f, AccentPaint {});

    std::vector<double> frameMs;
    frameMs.reserve ((size_t) kFrames);
    for (auto _ : state)
    {
        frameMs.clear();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            feed.write (frame);
            const auto start = std::chrono::steady_clock::now();
            for (auto& w : widgets)
            {
                w->audioTick();
                juce::Graphics g (target);
                w->paintEntireComponent (g, false);
            }
            frameMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }
    reportFrameTimes (state, frameMs);
    state.SetItemsProcessed (state.iterations() * kFrames);
    state.SetLabel (std::string ("seven analysers, CPU, ") + (state.range (0) != 0 ? "glow" : "no glow") + "; budget 8 ms a frame");
}

#if JUCE_DSP_USE_SHARED_FFTW || JUCE_DSP_USE_STATIC_FFTW
constexpr const char* kJuceEngine = "juce::dsp::FFT built for FFTW";
#else
constexpr const char* kJuceEngine = "juce::dsp::FFT, its own engine";
#endif

/** One real-only forward transform of N = 2^order samples, in µs: through JUCE's FFT, the
    baseline, or through `RealFft` (FFTW), the analysers' engine. */
template <typename Transform>
void realTransform (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto n = 1 << order;
    const Transform fft (order);
    std::vector<float> input ((size_t) n * 2), work ((size_t) n * 2);
    juce::Random random (5);
    for (auto& v : input)
        v = random.nextFloat() * 2.0f - 1.0f;
    for (auto _ : state)
    {
        std::copy (input.begin(), input.begin() + n, work.begin());
        fft.performRealOnlyForwardTransform (work.data(), false);
        benchmark::DoNotOptimize (work.data());
    }
    state.SetItemsProcessed (state.iterations());
    state.SetLabel (std::string (std::is_same_v<Transform, RealFft> ? "RealFft (FFTW)" : kJuceEngine) + ", N " + std::to_string (n));
}
} // namespace

BENCHMARK_TEMPLATE (analyserFrame, OscilloscopeWidget)->Apply (analyserArgs)->Apply (mappedArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, WaveformWidget)->Apply (analyserArgs)->Apply (mappedArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (spectrumFrame)->Apply (spectrumArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (realTransform, juce::dsp::FFT)->DenseRange (10, 14)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (realTransform, RealFft)->DenseRange (10, 14)->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrogramFrame)->ArgsProduct ({ { 0, 1 }, { 12, 13, 14 } })->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (spectrogramTick)->ArgsProduct ({ { 0, 1 }, { 12, 13, 14 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrumTick)->Arg (14)->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrogramOrderChange)->DenseRange (11, 14)->Unit (benchmark::kMicrosecond);
BENCHMARK (allAnalysersFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, VuMeterWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, VuMeterWidget)->Apply (vuMapArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, LoudnessWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, StereometerWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);

namespace
{
/** The loudness meter's largest intake: a tick after 32768 new frames (the tap's whole ring, as
    after a stall of the frame loop), through both channels' weighting and the block sums. */
void loudnessWorstTick (benchmark::State& state)
{
    ensureGuiForBench();
    MixFeed feed;
    for (int frame = 0; frame < 41; ++frame) // more than the ring: every frame of it is sound
        feed.write (frame);
    LoudnessWidget widget (feed.tap, boardFor (Path::cpu), noDump());
    widget.audioTick();
    for (auto _ : state)
    {
        feed.tap.totalFrames.fetch_add (AudioTap::kNumFrames);
        widget.audioTick();
        benchmark::DoNotOptimize (widget.value());
    }
    state.SetItemsProcessed (state.iterations() * AudioTap::kNumFrames);
    state.SetLabel ("32768 frames a tick; a frame at 60 Hz is 16.7 ms");
}
} // namespace

BENCHMARK (loudnessWorstTick)->Unit (benchmark::kMillisecond);
