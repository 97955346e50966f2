// The whole audio callback, block by block, as the device would run it: 512 frames at 48 kHz
// leave 10.67 ms; the "period_pct" counter is the share of that period one block takes.
// Measured (Release, 2026-12): 12 synth voices 197 us (1.8 %). Pinned to one core at load 21-25,
// medians of eight runs: 64 sampler voices 0.99 % (93 us of CPU a block), with two resampled
// sources, four record tracks and an audio take 1.48 % (133 us).
#include "BenchPack.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPeriodSeconds = kBlock / kRate;

enum class Instrument
{
    synth,
    sampler
};

/** A prepared processor in a scratch home, so the benchmark never touches the user's files. */
struct BenchProcessor
{
    explicit BenchProcessor (Instrument instrument = Instrument::synth)
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prepareToPlay (kRate, kBlock);
        waitForRings();
        run(); // the restart's panic

        if (instrument == Instrument::sampler)
        {
            // A looped pack, so that 64 held notes keep 64 voices busy.
            pack = writeBenchPack();
            ProcessorProbe::sampledInstrument (*processor).loadPack ("bench", pack.getChildFile ("bench.sfz"));
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
            while (! ProcessorProbe::sampledInstrument (*processor).loaded.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // Every voice of the instrument busy: the synth's 12, or 64 of the sampler.
        const int notes = instrument == Instrument::sampler ? 64 : HarmoSynth::kNumVoices;
        for (int i = 0; i < notes; ++i)
            processor->play().keyboardState().noteOn (1, instrument == Instrument::sampler ? 30 + i : 40 + 3 * i, 0.8f);

        ProcessorProbe::metronome (*processor).controls().running = true;
        run();
    }

    ~BenchProcessor()
    {
        processor->releaseResources();
        processor.reset();
        home.deleteRecursively();
        pack.deleteRecursively();
    }

    /** The rings' workers map their pages beside the timed blocks otherwise, on the same pinned
        core, and the rings record nothing until they are done. */
    void waitForRings()
    {
        ProcessorProbe::recordRing (*processor).waitUntilFilled();
        ProcessorProbe::videoTake (*processor).videoAudioRing.waitUntilFilled();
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
        ProcessorProbe::mixer (*processor).pushSource (SourceMixer::kDesktopSource, channels, 2, (pushes++ % 5 == 0) ? 472 : 470, 44100.0);
        ProcessorProbe::mixer (*processor).pushSource (SourceMixer::kInputSource, channels, 2, 1024, 96000.0);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile ("bench-home");
    juce::File pack;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    std::vector<float> tone = std::vector<float> (1024, 0.1f);
    int pushes = 0;
};

/** Times the callbacks themselves, so the share of the period leaves the producers out. */
struct PeriodShare
{
    void add (juce::int64 startTicks)
    {
        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
        ++blocks;
    }

    void report (benchmark::State& state) const
    {
        state.counters["period_pct"] = blocks > 0 ? 100.0 * seconds / (double) blocks / kPeriodSeconds : 0.0;
    }

    double seconds = 0.0;
    juce::int64 blocks = 0;
};
} // namespace

/** (a) 12 synth voices and the metronome; (b) the sampler with 64 voices and the metronome. */
static void BM_ProcessorInstrument (benchmark::State& state)
{
    BenchProcessor bench ((Instrument) state.range (0));

    if (state.range (0) == (int) Instrument::sampler && ! ProcessorProbe::sampledInstrument (*bench.processor).loaded.load())
        state.SkipWithError ("the pack did not load");

    PeriodShare share;

    for (auto _ : state)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        bench.run();
        share.add (start);
        benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
    }

    if (state.range (0) == (int) Instrument::sampler)
        state.SetLabel (std::to_string (ProcessorProbe::sampledInstrument (*bench.processor).engine->getNumActiveVoices()) + " sampler voices");

    share.report (state);
}

/** (c) as (a) or (b), plus two resampled pushed sources, four record tracks and an audio take. */
static void BM_ProcessorWithSourcesTracksAndTake (benchmark::State& state)
{
    BenchProcessor bench ((Instrument) state.range (0));
    auto& p = *bench.processor;

    for (int s : { SourceMixer::kDesktopSource, SourceMixer::kInputSource })
        ProcessorProbe::mixer (p).controls (s).enabled = true;

    for (int track = 0; track < 4; ++track)
        ProcessorProbe::mixer (p).controls ((3 + track)).trackMask = 1 << track;

    ProcessorProbe::mixer (p).controls (SourceMixer::kAppSource).trackMask = 0xf;
    p.takes().rebuildRecordTracks();
    ProcessorProbe::recorder (p).recSaveDir = bench.home.getChildFile ("takes");
    p.takes().startAudioTake();
    bench.waitForRings(); // the record ring grew to four tracks

    PeriodShare share;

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
        const auto start = juce::Time::getHighResolutionTicks();
        bench.run();
        share.add (start);
        benchmark::DoNotOptimize (bench.buffer.getReadPointer (0));
    }

    ProcessorProbe::recorder (p).stopRecording();
    share.report (state);
}

BENCHMARK (BM_ProcessorInstrument)->ArgName ("sampler")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorWithSourcesTracksAndTake)->ArgName ("sampler")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
