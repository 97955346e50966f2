// The analysers' frame: one audioTick and one paint of a 600 × 300 widget at pixel scale 1 and 2,
// over 600 frames of a tone-and-noise mix in the tap. Budget: 2 ms per widget and frame on the
// CPU path (mean and p99 as counters); the software device's figure is measured beside it.
// Paint reuses its own lists, but JUCE's fills and paths allocate: allocs/paint reports how
// often, rather than a test asserting none. Each later analyser adds its widget below. The
// loudness meter's worst tick, 32768 new frames through the K-weighting, is measured on its own.
#include "BenchGui.h"
#include "engine/audio/AudioTap.h"
#include "look/WidgetPaint.h"
#include "look/fx/SoftwareDevice.h"
#include "support/AllocationCounter.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr int kWidth = 600, kHeight = 300;
constexpr int kFrames = 600;
constexpr int kFramesPerTick = 800; // 48 kHz at 60 frames a second
constexpr double kRate = 48000.0;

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

template <typename Widget>
void analyserFrame (benchmark::State& state)
{
    ensureGuiForBench();
    const auto path = (Path) state.range (0);
    const auto scale = (float) state.range (1);
    const auto glow = state.range (2) != 0;
    const auto colorMode = (int) state.range (3);

    MixFeed feed;
    Widget widget (feed.tap, boardFor (path), noDump());
    widget.setSize (kWidth, kHeight);
    useColour (widget, colorMode);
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

    std::sort (frameMs.begin(), frameMs.end());
    double sum = 0.0;
    for (const auto ms : frameMs)
        sum += ms;
    state.counters["mean_ms"] = sum / (double) frameMs.size();
    state.counters["p99_ms"] = frameMs[(size_t) ((double) frameMs.size() * 0.99)];
    state.counters["allocs/paint"] = (double) allocations / (double) juce::jmax<std::size_t> (1, paints);
    state.SetItemsProcessed (state.iterations() * kFrames);
    const auto label = juce::String (path == Path::cpu ? "CPU" : "software device") + ", scale " + juce::String ((int) scale) + (glow ? ", glow" : ", no glow")
                       + ", colour " + juce::String (colorMode) + (path == Path::cpu ? "; budget 2 ms a frame" : "; beside the CPU figure");
    state.SetLabel (label.toStdString());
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
} // namespace

BENCHMARK_TEMPLATE (analyserFrame, OscilloscopeWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, WaveformWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_TEMPLATE (analyserFrame, VuMeterWidget)->Apply (analyserArgs)->Unit (benchmark::kMillisecond)->Iterations (1);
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
