// The built-in synth's block render: it stands in for the sampled instrument on the audio
// thread, so a full 12-voice block must take a small share of the block's duration
// (512 samples at 48 kHz = 10.7 ms; budget: under 0.5 ms).
#include "engine/instruments/HarmoSynth.h"

#include <benchmark/benchmark.h>

static void BM_HarmoSynthTwelveVoices (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    HarmoSynth synth;
    synth.setCurrentPlaybackSampleRate (48000.0);

    juce::MidiBuffer chord;

    for (int i = 0; i < HarmoSynth::kNumVoices; ++i)
        chord.addEvent (juce::MidiMessage::noteOn (1, 40 + i * 3, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> out (2, blockSize);
    synth.renderNextBlock (out, chord, 0, blockSize);
    const juce::MidiBuffer none;

    for (auto _ : state)
    {
        out.clear();
        synth.renderNextBlock (out, none, 0, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (BM_HarmoSynthTwelveVoices)->Arg (128)->Arg (512)->Arg (2048);
