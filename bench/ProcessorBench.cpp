// The whole audio callback, block by block, as the device would run it: 512 frames at 48 kHz
// leave 10.67 ms; the "period_pct" counter is the share of that period one block takes.
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPeriodSeconds = kBlock / kRate;

/** A prepared processor in a scratch home, so the benchmark never touches the user's files. */
struct BenchProcessor
{
    BenchProcessor()
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prepareToPlay (kRate, kBlock);
        run(); // the restart's panic

        // Twelve held notes: every synth voice busy.
        for (int i = 0; i < HarmoSynth::kNumVoices; ++i)
            processor->keyboardState.noteOn (1, 40 + 3 * i, 0.8f);

        processor->metronome.running = true;
        run();
    }

    ~BenchProcessor()
    {
        processor->releaseResources();
        processor.reset();
        home.deleteRecursively();
    }

    void run()
    {
        buffer.clear();
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    /** Two captured sources at other rates, pushed as their devices would between blocks. */
    void pushSources()
    {
        const float* channels[] { tone.data(), tone.data() };
        // 44.1 kHz and 96 kHz: 470.4 and 1024 frames per block on average.
        processor->sourceMixer.pushSource (SourceMixer::kDesktopSource, channels, 2, (pushes++ % 5 == 0) ? 472 : 470, 44100.0);
        processor->sourceMixer.pushSource (SourceMixer::kInputSource, channels, 2, 1024, 96000.0);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile ("bench-home");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    std::vector<float> tone = std::vector<float> (1024, 0.1f);
    int pushes = 0;
};

void reportPeriodShare (benchmark::State& state)
{
    state.counters["period_pct"] = benchmark::Counter ((double) state.iterations() * kPeriodSeconds / 100.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_ProcessorSynthAndMetronome (benchmark::State& state)
{
    BenchProcessor bench;

    for (auto _ : state)
    {
        bench.run();
        benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
    }

    reportPeriodShare (state);
}

static void BM_ProcessorSynthSourcesTracksAndTake (benchmark::State& state)
{
    BenchProcessor bench;
    auto& p = *bench.processor;

    for (int s : { SourceMixer::kDesktopSource, SourceMixer::kInputSource })
        p.sourceMixer.sources[(size_t) s].enabled = true;

    for (int track = 0; track < 4; ++track)
        p.sourceMixer.sources[(size_t) (3 + track)].trackMask = 1 << track;

    p.sourceMixer.sources[SourceMixer::kAppSource].trackMask = 0xf;
    p.rebuildRecordTracks();
    p.recorder.recSaveDir = bench.home.getChildFile ("takes");
    p.recorder.startRecording (kRate, p.recordTracks.activeRecordTracks, p.recordTracks.activeRecordTrackCount);

    for (int i = 0; i < 64; ++i) // fill the cushions
    {
        bench.pushSources();
        bench.run();
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.pushSources();
        state.ResumeTiming();
        bench.run();
        benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
    }

    p.recorder.stopRecording();
    reportPeriodShare (state);
}

BENCHMARK (BM_ProcessorSynthAndMetronome);
BENCHMARK (BM_ProcessorSynthSourcesTracksAndTake);
