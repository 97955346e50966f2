// The piano keyboard's paint: 88 keys at 1600 × 180, at display scale 1 and 2, in every style.
// Three cases: the whole keyboard idle, the whole keyboard with a four-note chord under a glow
// (halos, shadows and the grand's layers from their caches after the first paint), and the strip
// `repaintKeys` asks for when one key changes (neon repaints whole by design).
// Budget at scale 1: strip under 0.5 ms, full paint under 4 ms. Reported as median and p95 over
// the iterations (ms), beside Google Benchmark's mean.
// The grand also reports what its cached layers cost to build: its first paint, and the paints
// after a white key, a black key or a whole chord changed (a chord change must fit a 16.7 ms
// frame at scale 2).
// The one-key strip at scale 1 (218 px of a glowing four-note chord), median ms, before → after
// kept images (rest keys, black keys, shadows, halos) were blended onto the renderer's pixels a
// row at a time instead of through its edge table a pixel at a time, alternating runs pinned to
// one core at load 48: Console Light 0.71–0.72 → 0.40–0.43, Mono 0.73–0.79 → 0.39–0.46, Classic
// Ivory 0.69–0.76 → 0.41–0.59, Graphite 0.69 → 0.41–0.44, Flat Mono 0.67–0.71 → 0.40–0.42, Neon
// (whole) 0.29–0.32 → 0.25–0.26, Grand 0.61–0.66 → 0.37–0.41. Callgrind, Console Light: 9.8 M
// instructions a strip → 5.9 M, of which repainting the pressed keys' faces anew is now 3.4 M.
#include "BenchGui.h"

#include "look/WidgetPaint.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int kWidth = 1600, kHeight = 180, kWhiteKeys = 52;

// Records the area the keyboard asks to repaint instead of repainting.
class StripKeyboard final : public HarmoKeyboardComponent
{
public:
    explicit StripKeyboard (juce::MidiKeyboardState& s)
        : HarmoKeyboardComponent (s, horizontalKeyboard)
    {
        tick.stopTimer();
        externallyDriven = true;
        setAvailableRange (21, 108);
        setScrollButtonsVisible (false);
        setOctaveForMiddleC (4);
        setSize (kWidth, kHeight);
        setKeyWidth ((float) kWidth / (float) kWhiteKeys);
    }

    juce::Rectangle<int> asked;

protected:
    void repaintArea (juce::Rectangle<int> area) override { asked = asked.isEmpty() ? area : asked.getUnion (area); }
};

void reportTimes (benchmark::State& state, std::vector<double>& times)
{
    std::sort (times.begin(), times.end());
    if (times.empty())
        return;
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.95))];
}

enum Case
{
    idle = 0,
    chordWithGlow = 1,
    oneKeyStrip = 2
};

void keyboardPaint (benchmark::State& state)
{
    ensureGuiForBench();
    const auto styleIndex = (size_t) state.range (0);
    const auto scale = (float) state.range (1);
    const auto which = (Case) state.range (2);

    juce::MidiKeyboardState keyState;
    StripKeyboard keys (keyState);
    keys.setStyle (KeyboardStyles::all()[styleIndex]);
    if (which != idle)
        for (const int note : { 60, 64, 67, 70 })
            keyState.noteOn (1, note, 1.0f);

    auto clip = keys.getLocalBounds();
    if (which == oneKeyStrip)
    {
        keys.asked = {}; // setStyle asked for a whole repaint
        keys.repaintKeys ({ 64 });
        clip = keys.asked;
    }

    const AccentPaint accent { 0xFF3FB5FF, {} };
    WidgetPaint::Scope scope (which != idle, 1.0f, accent);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale), true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (clip);
        keys.paintEntireComponent (g, true);
    };
    paintOnce(); // fills the blur, halo and shadow caches, as the first frame on screen does

    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        paintOnce();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (took.count());
        times.push_back (took.count() * 1000.0);
    }

    reportTimes (state, times);
    state.counters["clip_px"] = (double) clip.getWidth();
    state.counters["rest_builds"] = (double) keys.cacheBuilds.restLayer;
    state.SetLabel (KeyboardStyles::all()[styleIndex].name.toStdString());
}

enum Rebuild
{
    firstPaint = 0,
    whitePress = 1,
    blackPress = 2,
    chordChange = 3
};

// Each iteration changes what the grand's layers depend on, then paints what the keyboard asks
// to repaint (the whole keyboard for a first paint), with a glow.
void grandRebuild (benchmark::State& state)
{
    ensureGuiForBench();
    const auto scale = (float) state.range (0);
    const auto which = (Rebuild) state.range (1);
    constexpr size_t kGrand = 6;

    juce::MidiKeyboardState keyState;
    StripKeyboard keys (keyState);
    keys.setStyle (KeyboardStyles::all()[kGrand]);
    for (const int note : { 60, 64, 67, 70 })
        keyState.noteOn (1, note, 1.0f);

    const AccentPaint accent { 0xFF3FB5FF, {} };
    WidgetPaint::Scope scope (true, 1.0f, accent);
    juce::Image target (juce::Image::ARGB, juce::roundToInt (kWidth * scale), juce::roundToInt (kHeight * scale), true);
    const auto paint = [&] (juce::Rectangle<int> clip)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (clip);
        keys.paintEntireComponent (g, true);
    };
    paint (keys.getLocalBounds());

    // A white key (C5) or a black key (C#5) toggles, or one chord gives way to another.
    const std::vector<int> chordA { 60, 64, 67, 70 }, chordB { 65, 69, 72, 75 };
    bool flip = false;

    std::vector<double> times;
    for (auto _ : state)
    {
        flip = ! flip;
        keys.asked = {};
        if (which == firstPaint)
        {
            keys.setStyle (KeyboardStyles::all()[0]);
            keys.setStyle (KeyboardStyles::all()[kGrand]);
            keys.asked = keys.getLocalBounds();
        }
        else
        {
            if (which == chordChange)
            {
                for (const int note : flip ? chordA : chordB)
                    keyState.noteOff (1, note, 0.0f);
                for (const int note : flip ? chordB : chordA)
                    keyState.noteOn (1, note, 1.0f);
            }
            else
            {
                const int note = which == whitePress ? 72 : 73;
                flip ? keyState.noteOn (1, note, 1.0f) : keyState.noteOff (1, note, 0.0f);
            }
            keys.syncVisuals();
        }
        const auto start = std::chrono::steady_clock::now();
        paint (keys.asked);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (took.count());
        times.push_back (took.count() * 1000.0);
    }

    reportTimes (state, times);
    state.counters["builds"] = (double) (keys.cacheBuilds.keyBed + keys.cacheBuilds.blackShadows + keys.cacheBuilds.pressShadows);
}
} // namespace

BENCHMARK (keyboardPaint)
    ->ArgNames ({ "style", "scale", "case" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 1, 2 }, { idle, chordWithGlow, oneKeyStrip } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (grandRebuild)
    ->ArgNames ({ "scale", "case" })
    ->ArgsProduct ({ { 1, 2 }, { firstPaint, whitePress, blackPress, chordChange } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
