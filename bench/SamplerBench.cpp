// Cost of one audio block of the SFZ sampler with many voices sounding.
// Budget: a 512-frame block at 48 kHz lasts 10.7 ms; the sampler should take a small part of it.
// Baseline (Release, 8-core build machine, 2026-12): 16 voices 42-50 us; 64 voices 53-68 us per block
// (median 56 us, pinned to one core at load 21-25).

#include "BenchPack.h"
#include "sfz/Sfizz.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
void SamplerRenderBlock (benchmark::State& state)
{
    const auto voices = static_cast<int> (state.range (0));
    constexpr int kBlock = 512;
    const auto folder = writeBenchPack();

    sfz::Sfizz engine;
    engine.setSampleRate (48000.0f);
    engine.setSamplesPerBlock (kBlock);
    engine.setNumVoices (128);
    if (! engine.loadSfzFile (folder.getChildFile ("bench.sfz").getFullPathName().toStdString()))
        state.SkipWithError (engine.getLastLoadError().toRawUTF8());

    for (int i = 0; i < voices; ++i)
        engine.noteOn (i % kBlock, 30 + i, 64 + i % 64);

    std::vector<float> left (kBlock), right (kBlock);
    float* buffers[] = { left.data(), right.data() };
    engine.renderBlock (buffers, kBlock);

    for (auto _ : state)
    {
        engine.renderBlock (buffers, kBlock);
        benchmark::DoNotOptimize (left.data());
    }

    if (engine.getNumActiveVoices() != voices)
        state.SkipWithError ("voices stopped sounding");

    state.SetItemsProcessed (state.iterations() * kBlock);
    state.SetLabel (juce::String (voices).toStdString() + " voices, 512 frames at 48 kHz (budget 10.7 ms)");
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (SamplerRenderBlock)->Arg (16)->Arg (64)->Unit (benchmark::kMicrosecond);
