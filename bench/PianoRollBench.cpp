// The piano roll's paint at 1600 × 300 (61 keys of its own, glow on).
// Trail: 512 bars, every one on screen. Budget: under 4 ms a paint.
// Baseline (one core of the shared 8-core machine): without glow 1.9 ms (2.9 ms with borders);
// with glow 29 to 31 ms while each layer was a filled path, about 9 to 10 ms with the glow
// worked out per pixel (of which about 1.8 ms is drawing the glow image). Laid in channel planes
// eight pixels at a time, with one strength over each bar's straight middle and bars clipped
// before their path fill: 122 M instructions a paint become 83 M (callgrind). With the backdrop
// and guides kept as a picture the glow is laid into, one image blend replaces the backdrop's
// fill and the glow image's: about 70 M become 64 M a paint, 5.9 ms become 5.4 ms. What stays
// is JUCE's blend of that one image over the whole roll (about 21 M), the glow's distances
// (18 M) and its laying (13 M). Until then the clock stood still, so the trail never scrolled;
// with a frame's step and a note between paints, as the window runs, a paint took 76 M. Keeping
// the glow and its picture between paints, moved by whole device rows and laid anew only where
// bars changed, makes it 45 M (callgrind; glow and borders on).
// Falling: a file of 1,000 or 100,000 notes with the same 60 notes in the 3 s window. The scan
// starts by halving and stops past the window, so both cost the same: a cost that grows with
// the file would show here first.
// Reported as median and p95 over the iterations (ms), beside Google Benchmark's mean.
#include "BenchGui.h"

#include "engine/midi/WidgetMidiHub.h"
#include "engine/midifile/MidiFileTransport.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/timeline/PianoRollWidget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace
{
constexpr int kRollW = 1600, kRollH = 300;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kNoteSeconds = 0.01;

WidgetMidiHub& benchMidiHub()
{
    static NoMidiPorts none;
    static WidgetMidiHub hub (none);
    return hub;
}

void reportRollTimes (benchmark::State& state, std::vector<double>& times)
{
    std::sort (times.begin(), times.end());
    if (times.empty())
        return;
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.95))];
}

/** Paints the roll once an iteration; `betweenFrames` runs before each paint, untimed. */
void timePaints (benchmark::State& state, PianoRollWidget& roll, bool glow = true, const std::function<void()>& betweenFrames = {})
{
    const AccentPaint accent { 0xFF3FB5FF, {} };
    WidgetPaint::Scope scope (glow, 1.0f, accent);
    juce::Image target (juce::Image::ARGB, kRollW, kRollH, true);
    std::vector<double> times;
    for (auto _ : state)
    {
        if (betweenFrames != nullptr)
            betweenFrames();
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (target);
            roll.paintEntireComponent (g, true);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (took.count());
        times.push_back (took.count() * 1000.0);
    }
    reportRollTimes (state, times);
}

void rollTrailPaint (benchmark::State& state)
{
    ensureGuiForBench();
    double clock = 10.0;
    PianoRollWidget roll (nullptr, benchMidiHub());
    roll.clockSeconds = [&clock]
    { return clock; };
    roll.rollSpeed = 10.0; // every bar stays on screen
    roll.rollColor = 0;
    roll.setSize (kRollW, kRollH);
    // A run of short notes, one a frame as the window ticks at 60 Hz: the trail scrolls between
    // paints, and past 512 bars the oldest leaves as each new one comes.
    int played = 0;
    const auto frame = [&]
    {
        roll.setMusicState (makeMusicState ({ 36 + (played++ * 7) % 61 }, {}, 0, {}));
        clock += kNoteSeconds;
        roll.setMusicState (makeMusicState ({}, {}, 0, {}));
        clock += kFrameSeconds - kNoteSeconds;
        roll.audioTick();
    };
    for (int i = 0; i < 600; ++i)
        frame();
    roll.rollBorder = state.range (1) != 0;
    timePaints (state, roll, state.range (0) != 0, frame);
    state.counters["bars"] = (double) roll.trail().size();
}

void rollFallingPaint (benchmark::State& state)
{
    ensureGuiForBench();
    const auto notes = (int) state.range (0);
    // 20 notes a second: 60 in the 3 s window wherever the playhead stands.
    std::vector<MidiFileSchedule::NoteSpan> spans;
    spans.reserve ((size_t) notes);
    for (int i = 0; i < notes; ++i)
        spans.push_back ({ (float) i * 0.05f, (float) i * 0.05f + 0.2f, (std::uint8_t) (36 + (i * 5) % 61), 0, 0, 100 });
    MidiFilePublished shown;
    shown.noteSpans = std::make_shared<const std::vector<MidiFileSchedule::NoteSpan>> (std::move (spans));
    shown.lengthSeconds = (double) notes * 0.05 + 0.25;
    shown.loaded = true;
    shown.displayPosition = 20.0;
    MidiFileTransport transport (shown);

    PianoRollWidget roll (&transport, benchMidiHub());
    roll.clockSeconds = []
    { return 10.0; };
    roll.setMode (PianoRollWidget::Mode::falling);
    roll.setSize (kRollW, kRollH);
    timePaints (state, roll);
}
} // namespace

BENCHMARK (rollTrailPaint)->ArgNames ({ "glow", "border" })->ArgsProduct ({ { 1, 0 }, { 1, 0 } })->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (rollFallingPaint)->Arg (1000)->Arg (100000)->UseManualTime()->Unit (benchmark::kMillisecond);
