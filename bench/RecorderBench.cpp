// The audio thread's share of recording: a block into the take writers' FIFOs and MIDI events into
// the take ring. Budget: a 512-frame block at 48 kHz lasts 10.7 ms; these should cost microseconds.
// Iteration counts stay within what the FIFOs and the ring hold, so every write is accepted (a
// full FIFO would only measure the cheap drop).

#include "engine/audio/SourceMixer.h"
#include "engine/recording/MidiPerformanceRecorder.h"
#include "engine/recording/RecordTrackRouting.h"
#include "engine/recording/Recorder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
void writeBlockFourTracks (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    RecordRing ring;
    Recorder recorder (ring);
    recorder.recSaveDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tonarium-bench");
    recorder.startRecording (48000, { 0, 1, 2, 3 }, 4);

    juce::AudioBuffer<float> tracks (8, frames);
    tracks.clear();
    std::vector<const float*> channels;
    for (int c = 0; c < 8; ++c)
        channels.push_back (tracks.getReadPointer (c));

    for (auto _ : state)
        recorder.writeBlock (channels.data(), 8, frames); // the writer thread drains meanwhile

    state.SetItemsProcessed (state.iterations() * frames);
    recorder.stopRecording();
    for (const auto& f : recorder.lastFiles())
        f.deleteFile();
}
BENCHMARK (writeBlockFourTracks)->Arg (64)->Iterations (1000)->Repetitions (10)->ReportAggregatesOnly();
BENCHMARK (writeBlockFourTracks)->Arg (512)->Iterations (120)->Repetitions (10)->ReportAggregatesOnly();
BENCHMARK (writeBlockFourTracks)->Arg (2048)->Iterations (30)->Repetitions (10)->ReportAggregatesOnly();

void pushMidiEvents (benchmark::State& state)
{
    MidiPerformanceRecorder recorder;
    recorder.startTake ({ 120, 4, 4, 48000, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tonarium-bench") });
    const juce::uint8 note[] { 0x90, 60, 100 };
    juce::int64 time = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (recorder.push (time++, note, 3));

    state.SetItemsProcessed (state.iterations());
    recorder.finishTake().file.deleteFile();
}
BENCHMARK (pushMidiEvents)->Iterations (16000)->Repetitions (10)->ReportAggregatesOnly();

// What a device start costs the message thread for the minute-long record ring (48 kHz stereo,
// 32 MB), and the same with the worker's zero-fill waited for.
void prepareRecordRing (benchmark::State& state)
{
    const bool waitForFill = state.range (0) != 0;
    RecordRing ring;

    for (auto _ : state)
    {
        ring.prepare (48000.0, 60.0, 2);
        if (waitForFill)
            ring.waitUntilFilled();
    }
}
BENCHMARK (prepareRecordRing)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly();

// The audio thread's first pass over a freshly mapped record ring: 100 blocks of eight channels
// into pages nobody has written since the worker mapped them. A hypervisor that shadows page
// tables made this cost about 100 times a later pass when only the kernel had mapped the pages.
void firstPassOverMappedRing (benchmark::State& state)
{
    RecordRing ring;
    const std::vector<float> block (512, 0.1f);
    const float* channels[8];
    std::fill (std::begin (channels), std::end (channels), block.data());

    for (auto _ : state)
    {
        state.PauseTiming();
        ring.prepare (48000.0, 10.0, 8);
        ring.waitUntilFilled();
        state.ResumeTiming();

        for (int b = 0; b < 100; ++b)
            ring.write (channels, 8, 512);
    }
}
BENCHMARK (firstPassOverMappedRing)->Unit (benchmark::kMicrosecond)->Iterations (5)->Repetitions (3)->ReportAggregatesOnly();

// Where a user meets the record ring's growth: routing sources to four record tracks in the
// sources panel (or reading a layout that does) grows the minute-long ring from one track's 2
// channels to 8, 128 MB at 48 kHz, on the message thread. Budget: 10 ms, the same as a take's
// start, which follows it.
void routeFourRecordTracks (benchmark::State& state)
{
    SourceMixer mixer;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto ring = std::make_unique<RecordRing>();
        ring->prepare (48000.0, RecordTrackRouting::kRingSeconds, 2);
        ring->waitUntilFilled();
        RecordTrackRouting routing;
        for (int track = 0; track < 4; ++track)
            mixer.controls (3 + track).trackMask = 1 << track;
        state.ResumeTiming();

        routing.rebuild (mixer, *ring, 48000.0, RecordTrackRouting::TakeState::idle);

        state.PauseTiming();
        if (ring->numChannels != 8)
            state.SkipWithError ("the ring did not grow");
        ring.reset(); // waits for the worker that maps the grown ring
        state.ResumeTiming();
    }
}
BENCHMARK (routeFourRecordTracks)->Unit (benchmark::kMillisecond)->Iterations (5)->Repetitions (3)->ReportAggregatesOnly();

// A four-track take's start on the message thread: its WAV files created, their headers written
// and the writers' FIFOs made. Budget: 10 ms.
void startFourTrackTake (benchmark::State& state)
{
    RecordRing ring;
    Recorder recorder (ring);
    recorder.recSaveDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tonarium-bench-takes");

    for (auto _ : state)
    {
        const bool started = recorder.startRecording (48000, { 0, 1, 2, 3 }, 4);

        state.PauseTiming();
        if (! started)
            state.SkipWithError ("the take did not start");
        recorder.stopRecording();
        for (const auto& f : recorder.lastFiles())
            f.deleteFile();
        state.ResumeTiming();
    }
}
BENCHMARK (startFourTrackTake)->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly();
} // namespace
