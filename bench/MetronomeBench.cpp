// The metronome's clock step, once per audio block. Budget: a small fraction of a block's
// duration (256 samples at 48 kHz = 5.3 ms); baseline: clearing the click buffer alone.
#include "engine/audio/Metronome.h"

#include <benchmark/benchmark.h>

namespace
{
void clearOnlyBaseline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> clicks (2, blockSize);

    for (auto _ : state)
    {
        // Taking a write pointer drops the buffer's clear flag. Without it, JUCE would skip every
        // clear after the first and the loop would time nothing.
        clicks.getWritePointer (0)[0] = 1.0f; // not marked clear, as after a click
        clicks.clear();
        benchmark::DoNotOptimize (clicks.getReadPointer (0));
    }

    // Items are samples, so the reported rate divided by 48000 gives how many times faster than
    // real time this runs.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void ownClockWithSubdivisions (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    Metronome metronome;
    // At 48 kHz a 240 bpm beat lasts 12000 samples, about 47 blocks of 256.
    metronome.controls().bpm = 240.0;
    metronome.controls().subdivision = 4;
    metronome.prepare (48000.0);
    metronome.controls().running = true;
    juce::AudioBuffer<float> clicks (2, blockSize);

    for (auto _ : state)
    {
        metronome.advance (clicks, blockSize, nullptr, {});
        benchmark::DoNotOptimize (clicks.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void fileClock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    std::vector<MeterSegment> segments (512);
    // Both double fields step by 2.0, so the last entry holds 1022, well past the wrap at 500
    // below.
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i] = MeterSegment { (float) i, (double) i * 2.0, 0.5f, (double) i * 2.0, 4.0f, (int) i / 2, 4, 4 };

    Metronome metronome;
    metronome.prepare (48000.0);
    metronome.controls().running = true;
    juce::AudioBuffer<float> clicks (2, blockSize);
    // The clock holds a raw pointer into the vector, which must outlive it and not be resized.
    Metronome::FileClock file { true, true, 0.0, 1.0, 0, 120.0, segments.data(), (int) segments.size() };

    for (auto _ : state)
    {
        // Moves on by one block's seconds, 256 / 48000 = 0.0053, so the wrap comes after about
        // 93750 such blocks.
        file.blockStartPosition += blockSize / 48000.0;
        if (file.blockStartPosition > 500.0)
            file.blockStartPosition = 0.0;
        metronome.advance (clicks, blockSize, nullptr, file);
        benchmark::DoNotOptimize (clicks.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// The same sizes throughout let each clock be compared with the baseline at equal block length.
BENCHMARK (clearOnlyBaseline)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (ownClockWithSubdivisions)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (fileClock)->Arg (64)->Arg (256)->Arg (1024);
