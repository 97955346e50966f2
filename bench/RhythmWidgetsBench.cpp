// The beat bar's frame (one audioTick and one paint while the metronome runs, the metronome's
// block between frames) and an 8 × 8 pad grid with every pad lit, each at 600 × 300, pixel scale
// 1 and 2, with and without glow. Budget: 2 ms a frame (mean and p99 as counters).
#include "BenchGui.h"
#include "FrameTimes.h"
#include "engine/audio/Metronome.h"
#include "engine/midi/WidgetMidiHub.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/timeline/BeatBarWidget.h"
#include "widgets/timeline/PadGridWidget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
constexpr int kRhythmW = 600, kRhythmH = 300;
constexpr int kRhythmFrames = 600;
constexpr int kSamplesPerFrame = 800; // 48 kHz at 60 frames a second

/** Runs `frame` kRhythmFrames times into a target at the scale and reports the frame times. */
template <typename Frame>
void timeFrames (benchmark::State& state, juce::Component& widget, float scale, bool glow, Frame frame, const char* what)
{
    juce::Image target (juce::Image::ARGB, juce::roundToInt (kRhythmW * scale), juce::roundToInt (kRhythmH * scale), true);
    const WidgetPaint::Scope look (glow, 1.0f, AccentPaint {});
    std::vector<double> frameMs;
    frameMs.reserve ((size_t) kRhythmFrames);
    for (auto _ : state)
    {
        frameMs.clear();
        for (int i = 0; i < kRhythmFrames; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            frame();
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            widget.paintEntireComponent (g, false);
            frameMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }
    reportFrameTimes (state, frameMs);
    state.SetItemsProcessed (state.iterations() * kRhythmFrames);
    state.SetLabel ((juce::String (what) + ", scale " + juce::String ((int) scale) + (glow ? ", glow" : ", no glow") + "; budget 2 ms a frame").toStdString());
}

/** Style (0 blocks, 1 dots), pixel scale, glow. */
void beatBarFrame (benchmark::State& state)
{
    ensureGuiForBench();
    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.controls().running = true;
    metronome.controls().subdivision = 2;
    juce::AudioBuffer<float> clicks (2, kSamplesPerFrame);
    BeatBarWidget widget (metronome);
    widget.style = state.range (0) != 0 ? BeatBarWidget::Style::dots : BeatBarWidget::Style::blocks;
    widget.setSize (kRhythmW, kRhythmH);
    timeFrames (
        state, widget, (float) state.range (1), state.range (2) != 0, [&]
        {
                    metronome.advance (clicks, kSamplesPerFrame, nullptr, {});
                    widget.audioTick(); },
        state.range (0) != 0 ? "beat bar, dots" : "beat bar, blocks");
}

/** Pixel scale, glow. */
void padGridFrame (benchmark::State& state)
{
    ensureGuiForBench();
    static NoMidiPorts ports;
    static WidgetMidiHub hub (ports);
    juce::MidiKeyboardState keys;
    PadGridWidget widget (
        keys, [] (int note)
        { return 40 + note % 80; },
        hub);
    widget.setGridSize (8, 8);
    widget.setBaseNote (36);
    widget.labels = 2;
    std::vector<int> all;
    for (int note = 36; note < 100; ++note)
        all.push_back (note);
    widget.setMusicState (makeMusicState (all, all, 0, {}));
    widget.setSize (kRhythmW, kRhythmH);
    timeFrames (
        state, widget, (float) state.range (0), state.range (1) != 0, [] {}, "pad grid 8 x 8, all lit");
}
} // namespace

BENCHMARK (beatBarFrame)->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (padGridFrame)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (1);
