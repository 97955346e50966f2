// The keyboard's per-frame refresh: every keyboard on the canvas runs `syncVisuals` once a frame
// (16.7 ms at 60 Hz), so an unchanged keyboard must cost next to nothing. Baseline: building the
// lit set alone, which every refresh does before comparing. Seen on the shared 8-core machine
// (Release, loaded), medians: lit set 0.56 us; unchanged 0.47 us idle, 0.77 us with four keys
// lit; a chord change with its strip repaint about 5 us.
#include "BenchGui.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <benchmark/benchmark.h>

namespace
{
struct Keyboard88
{
    Keyboard88()
    {
        ensureGuiForBench();
        keyboard.tick.stopTimer();
        keyboard.setAvailableRange (21, 108);
        keyboard.setScrollButtonsVisible (false);
        keyboard.setKeyWidth (1600.0f / 52.0f);
        keyboard.setSize (1600, 180);
    }

    void hold (std::initializer_list<int> notes)
    {
        state.allNotesOff (1);
        for (auto n : notes)
            state.noteOn (1, n, 1.0f);
    }

    juce::MidiKeyboardState state;
    HarmoKeyboardComponent keyboard { state, juce::KeyboardComponentBase::horizontalKeyboard };
};

void buildLitSetBaseline (benchmark::State& s)
{
    Keyboard88 k;
    k.hold ({ 48, 60, 64, 67 });
    HarmoKeyboardComponent::LitSet lit;
    lit.reserve (128);
    for (auto _ : s)
    {
        k.keyboard.buildLitSet (lit);
        benchmark::DoNotOptimize (lit.data());
    }
}

void syncUnchanged (benchmark::State& s)
{
    Keyboard88 k;
    if (s.range (0) != 0)
        k.hold ({ 48, 60, 64, 67 });
    k.keyboard.syncVisuals();
    for (auto _ : s)
        k.keyboard.syncVisuals();
}

void syncChordChangesEveryFrame (benchmark::State& s)
{
    Keyboard88 k;
    bool flip = false;
    for (auto _ : s)
    {
        s.PauseTiming();
        flip ? k.hold ({ 48, 60, 64, 67 }) : k.hold ({ 50, 62, 65, 69 });
        flip = ! flip;
        s.ResumeTiming();
        k.keyboard.syncVisuals();
    }
}
} // namespace

BENCHMARK (buildLitSetBaseline)->Name ("KeyboardSync/buildLitSet 4 lit (baseline)");
BENCHMARK (syncUnchanged)->Name ("KeyboardSync/unchanged (budget: a small part of a 16.7 ms frame)")->Arg (0)->Arg (4);
BENCHMARK (syncChordChangesEveryFrame)->Name ("KeyboardSync/chord changes (one strip repaint)");
