// Cost of one audio block of the SFZ sampler with many voices sounding.
// Budget: a 512-frame block at 48 kHz lasts 10.7 ms; the sampler should take a small part of it.
// Baseline (Release, 8-core build machine, 2026-12): 16 voices 42-50 us, 64 voices 170-190 us per block.

#include "engine/sfz/Sfizz.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
/** A pack of one looped tone per octave, so held notes sound for as long as the benchmark runs. */
juce::File writeBenchPack()
{
    const auto folder = juce::File::createTempFile ("sampler-bench");
    folder.createDirectory();
    juce::String sfz = "<global> ampeg_attack=0.005 ampeg_release=0.3 loop_mode=loop_continuous\n";

    for (int root = 24; root <= 108; root += 12)
    {
        constexpr int kFrames = 48000;
        juce::AudioBuffer<float> tone (1, kFrames);
        const auto hz = juce::MidiMessage::getMidiNoteInHertz (root);
        for (int i = 0; i < kFrames; ++i)
            tone.setSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0));

        const auto name = "tone" + juce::String (root) + ".wav";
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (folder.getChildFile (name).createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, kFrames);
        sfz << "<region> sample=" << name << " lokey=" << (root - 6) << " hikey=" << (root + 5)
            << " pitch_keycenter=" << root << " loop_start=1000 loop_end=" << (kFrames - 1000) << "\n";
    }

    folder.getChildFile ("bench.sfz").replaceWithText (sfz);
    return folder;
}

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
