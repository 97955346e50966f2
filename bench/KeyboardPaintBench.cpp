// The piano keyboard's paint: 88 keys at 1600 × 180, at display scale 1 and 2, in each drawn
// style and the neon one. Three cases: the whole keyboard idle, the whole keyboard with a
// four-note chord under a glow (halos and shadows from their caches after the first paint), and
// the strip `repaintKeys` asks for when one key changes (neon repaints whole by design).
// Budget at scale 1: strip under 0.5 ms, full paint under 4 ms. Reported as median and p95 over
// the iterations (ms), beside Google Benchmark's mean.
#include "BenchGui.h"

#include "look/WidgetPaint.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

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

    std::sort (times.begin(), times.end());
    if (! times.empty())
    {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.95))];
    }
    state.counters["clip_px"] = (double) clip.getWidth();
    state.SetLabel (KeyboardStyles::all()[styleIndex].name.toStdString());
}
} // namespace

BENCHMARK (keyboardPaint)
    ->ArgNames ({ "style", "scale", "case" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 1, 2 }, { idle, chordWithGlow, oneKeyStrip } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
