// MIDI file reading and seeking.
//
// Budgets: reading is message-thread work but sits between a drop and the first note, so a
// million-event file should read in well under a second. A seek runs inside one audio block:
// at 48 kHz a 256-sample block lasts 5.3 ms, and a seek should take a small part of that even
// at its worst point (just before a checkpoint, with the most notes sounding).
//
// Measured (Release, 8 shared cores under load from other builds; 1.12 million events, 3.6 MB):
//   BM_ReadMillionEventFile       280 ms      (4.0 million events per second; through JUCE's reader)
//   Read straight from the bytes, CPU time, same loaded machine, alternated with the JUCE path:
//   937/1101 ms before, 674/852 ms after. Half the remaining time is the first touch of the
//   freshly reserved event and tick arrays (page faults, costly on this virtual machine).
//   Tempo map found in the first pass and events timed as they are read (no tick array, no
//   second read of a reordered track, checkpoint slots left unwritten), alternated with the
//   previous reader under a load of 30 on 8 cores: 414-539 ms before, 418-517 ms after with
//   fresh memory (about 10 000 first-touch page faults of ~35 us each per read dominate);
//   64-77 ms before, 61-63 ms after (18 million events per second) when the allocator keeps
//   its freed memory (MALLOC_TRIM_THRESHOLD_=4000000000 MALLOC_MMAP_THRESHOLD_=33554432).
//   With the reordered tracks' token list reserved once (load above 40): 813/841 ms before,
//   676/699 ms after, with about a third fewer page faults.
//   Cold, one read per fresh process (tools/bench-cold-read.sh, load about 30 on 8 cores):
//   1.2-2.1 million events per second and 11 487 page faults before; 3.1-6.9 million and about
//   1 900 faults with the big arrays on 2 MB pages where the system offers them, and the event
//   list sized in the first pass for the note-offs the reader adds (it used to double mid-read).
//   BM_SeekWorstPoint             23 us       (128 notes chased, 2047 events replayed)
//   BM_SeekWorstPointHostile      4.4 ms      (32768 notes held, 2048 messages at one sample)
//   BM_PlayBlock                  0.17 us
// The hostile seek's time goes almost all into juce::MidiBuffer::addEvent, which walks the
// buffer from its start for every message: 2048 messages at one sample cost 2 million steps.

#include "DenseMidiFile.h"
#include "engine/midifile/MidiFilePlayer.h"
#include "engine/midifile/MidiFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kTicksPerQuarter = 480;

const juce::MemoryBlock& millionEventFile()
{
    static const auto bytes = denseMidiFile (1000000);
    return bytes;
}

void BM_ReadMillionEventFile (benchmark::State& state)
{
    const auto& bytes = millionEventFile();
    size_t events = 0;

    for (auto _ : state)
    {
        auto result = MidiFileReader::read (bytes, "bench.mid");
        events = result.schedule != nullptr ? result.schedule->events.size() : 0;
        benchmark::DoNotOptimize (result.schedule.get());
    }

    state.SetItemsProcessed ((int64_t) (events * (size_t) state.iterations()));
    state.counters["events"] = (double) events;
    state.counters["MB"] = (double) bytes.getSize() / 1.0e6;
}
BENCHMARK (BM_ReadMillionEventFile)->Unit (benchmark::kMillisecond);

/** The file time of the most expensive seek: the last event before the checkpoint whose
    sounding list is longest, so the seek replays a whole interval on top of the longest list. */
double worstSeekTarget (const MidiFileSchedule& s)
{
    size_t worst = 0;

    for (size_t k = 0; k + 1 < s.checkpoints.size(); ++k)
        if (s.checkpoints[k].count > s.checkpoints[worst].count)
            worst = k;

    const auto index = juce::jmin (s.events.size() - 1, (size_t) s.checkpoints[worst].eventIndex + (size_t) s.checkpointInterval - 1);
    return s.events[index].seconds;
}

/** Seeks back and forth between the worst point and the start, one seek per block, so every
    seek also sends its note changes. */
void seekBenchmark (benchmark::State& state, std::unique_ptr<MidiFileSchedule> schedule)
{
    MidiFilePlayer player;
    player.transport().muteCh10 = false;
    juce::MidiBuffer out, silent;
    out.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
    silent.ensureSize (MidiFilePlayer::kMaxSilentMidiBytes);
    player.prepare (48000.0);

    if (schedule == nullptr)
    {
        state.SkipWithError ("the file did not read");
        return;
    }

    const auto target = worstSeekTarget (*schedule);
    player.adopt (std::move (schedule));

    auto forth = true;
    auto notesAtTarget = 0;

    for (auto _ : state)
    {
        out.clear();
        silent.clear();
        player.transport().requestSeek (forth ? target : 0.0);
        player.processBlock (out, silent, 256);
        benchmark::DoNotOptimize (out.data.getRawDataPointer());

        if (forth)
            notesAtTarget = player.soundingNotes();

        forth = ! forth;
    }

    state.counters["notesAtTarget"] = (double) notesAtTarget;
}

void BM_SeekWorstPoint (benchmark::State& state)
{
    seekBenchmark (state, MidiFileReader::read (millionEventFile(), "bench.mid").schedule);
}
BENCHMARK (BM_SeekWorstPoint)->Unit (benchmark::kMicrosecond);

/** A hostile file: every channel holds every note 16 times over (the most notes that may sound
    at once), then enough events for the seek to replay a whole interval. */
void BM_SeekWorstPointHostile (benchmark::State& state)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (kTicksPerQuarter);

    for (int t = 0; t < 16; ++t)
    {
        juce::MidiMessageSequence seq;
        for (int pair = 0; pair < 2048; ++pair)
            seq.addEvent (juce::MidiMessage::noteOn (1 + pair / 128, pair % 128, (juce::uint8) 100), (double) t);
        midi.addTrack (seq);
    }

    juce::MidiMessageSequence tail;
    for (int i = 0; i < 3 * MidiFileSchedule::kMinCheckpointInterval; ++i)
        tail.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), 1000.0 + i);
    midi.addTrack (tail);

    juce::MemoryOutputStream out;
    midi.writeTo (out, 1);
    seekBenchmark (state, MidiFileReader::read (out.getMemoryBlock(), "hostile.mid").schedule);
}
BENCHMARK (BM_SeekWorstPointHostile)->Unit (benchmark::kMicrosecond);

/** Playing the dense file: one 256-sample block at 48 kHz, the budget being 5.3 ms. */
void BM_PlayBlock (benchmark::State& state)
{
    MidiFilePlayer player;
    juce::MidiBuffer out, silent;
    out.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
    silent.ensureSize (MidiFilePlayer::kMaxSilentMidiBytes);
    player.prepare (48000.0);
    player.adopt (MidiFileReader::read (millionEventFile(), "bench.mid").schedule);
    player.transport().loop = true;
    player.transport().playing = true;
    player.transport().tempoScale = 2.0;

    for (auto _ : state)
    {
        out.clear();
        player.processBlock (out, silent, 256);
        benchmark::DoNotOptimize (out.data.getRawDataPointer());
    }
}
BENCHMARK (BM_PlayBlock)->Unit (benchmark::kMicrosecond);
} // namespace
