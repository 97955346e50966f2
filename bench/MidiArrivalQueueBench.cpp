// The MIDI inputs' queue under a flood while no block runs: a stuck controller's pushes (each
// quarter of the queue makes room once), then the first block taking a full queue on the audio
// thread. Budget: a push well under a microsecond on average; a full queue's block well under a
// 256-sample block at 48 kHz (5.3 ms).
#include "engine/midi/MidiArrivalQueue.h"

#include <benchmark/benchmark.h>

static void BM_MidiArrivalQueueFloodPush (benchmark::State& state)
{
    MidiArrivalQueue queue;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    int i = 0;

    for (auto _ : state)
    {
        const juce::uint8 controller[] { 0xb0, 1, (juce::uint8) (i % 128) };
        queue.push (controller, 3, startMs);
        ++i;
    }

    benchmark::DoNotOptimize (queue.size());
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_MidiArrivalQueueFloodPush);

static void BM_MidiArrivalQueueFullBlock (benchmark::State& state)
{
    const auto distinctKeys = (int) state.range (0);
    MidiArrivalQueue queue;
    juce::MidiBuffer block;
    block.ensureSize (MidiArrivalQueue::kBlockBytes);

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto startMs = juce::Time::getMillisecondCounterHiRes() - 1000.0;
        for (int i = 0; i < MidiArrivalQueue::kCapacity; ++i)
        {
            const juce::uint8 note[] { (juce::uint8) ((i / distinctKeys) % 2 == 0 ? 0x90 : 0x80), (juce::uint8) (i % distinctKeys), 90 };
            queue.push (note, 3, startMs + i * 0.1);
        }
        state.ResumeTiming();

        queue.takeBlock (block, 256, 48000.0);
        benchmark::DoNotOptimize (block.data.size());
    }

    state.SetItemsProcessed (state.iterations() * MidiArrivalQueue::kCapacity);
}

BENCHMARK (BM_MidiArrivalQueueFullBlock)->Arg (16)->Arg (128)->Unit (benchmark::kMillisecond);
