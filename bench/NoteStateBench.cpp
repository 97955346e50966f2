// The note state's per-block work in the audio callback: both passes over a busy block, the
// keyboard relight and the publication. Budget: a few microseconds per 512-sample block.
#include "engine/midi/NoteState.h"

#include <benchmark/benchmark.h>

static void BM_NoteStateBlock (benchmark::State& state)
{
    const auto numEvents = (int) state.range (0);
    NoteState notes;
    notes.prepare();
    juce::MidiKeyboardState keyboard;
    juce::MidiBuffer midi;

    for (int i = 0; i < numEvents; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (i % 48), (juce::uint8) (i % 2 == 0 ? 90 : 0)), i);

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    for (auto _ : state)
    {
        notes.firstPass (midi);
        notes.afterMerge (midi, true, keyboard, 512);
        benchmark::DoNotOptimize (notes.published().soundingMask[0].load());
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_NoteStateBlock)->Arg (0)->Arg (16)->Arg (256);
