#pragma once

#include "engine/midifile/MidiFileReader.h"
#include "engine/midifile/MidiFileSchedule.h"
#include "engine/midifile/MidiFileTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
class AudioProcessor;
}

/** Plays a loaded MIDI file into the audio callback's MIDI, sample-accurately, at a tempo scale,
    with loop, count-in, seek with note chasing and track mute and solo, and never leaves a note
    hanging: every note it starts it ends itself, on a flush, a seek, an eject or the file's end.

    The processor owns one for its whole life. Its audio callback calls processBlock once per
    block; the message thread loads and ejects files (load, eject), writes the controls and sets
    the one-shot requests, and reads the published members, all without locks. A new schedule
    is swapped in only while the processor is suspended, and the old one dies on the message
    thread.

    Threads: the message thread reads `published()` and writes `transport()` (the controls the
    audio thread reads every block and the one-shot requests it takes); the audio thread's state
    is private. The audio thread allocates nothing here, provided the output buffers
    were given kMaxBlockMidiBytes and kMaxSilentMidiBytes when the device was prepared.

    How the processor drives it:
        prepareToPlay     playerMidi.ensureSize (kMaxBlockMidiBytes);
                          silentMidi.ensureSize (its own room + kMaxSilentMidiBytes);
                          player.prepare (sampleRate);
        releaseResources  player.release (preparedSampleRate);
        processBlock      once the silent inputs are in silentMidi:
                              playerMidi.clear(); player.processBlock (playerMidi, silentMidi, n);
                          merge playerMidi's events in [0, n) into the block's MIDI, then
                              player.requestHeldFlushIfUserPlays (midi, ! playerMidi.isEmpty(),
                                                                  rawHeldLow, rawHeldHigh, sustainChannels);
        loadMidiFile      player.load (file, error, *this, sync, tempo), with the metronome's
                          tempo and meter in `tempo` (copied back when the sync setting is on)
        ejectMidiFile     player.eject (*this)
*/
class MidiFilePlayer
{
public:
    using Schedule = MidiFileSchedule;
    using Event = MidiFileSchedule::Event;
    using NoteSpan = MidiFileSchedule::NoteSpan;
    using Checkpoint = MidiFileSchedule::Checkpoint;
    using ParseResult = MidiFileParseResult;

    MidiFilePlayer();
    ~MidiFilePlayer();

    /** Reads a MIDI file into a schedule. [[ any_thread ]] See MidiFileReader::read. */
    static ParseResult parse (const juce::File& file);

    //==============================================================================
    // Loading [[ message_thread ]]

    /** The metronome's tempo and meter, which loading reads and may set. */
    struct MetronomeTempo
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
    };

    enum class TempoSync
    {
        keepMetronome, // the file follows the metronome's tempo
        takeFileTempo  // the metronome takes the file's tempo and meter
    };

    /** Parses the file and, when that works, swaps it in while `host` is suspended, ends the old
        file's notes in the next block and sets tempoScale so the file starts at the metronome's
        tempo (after taking the file's tempo into `metronome` when asked). On failure the player
        is unchanged, `error` holds the text and the failure is logged. */
    [[nodiscard]] bool load (const juce::File& file, juce::String& error, juce::AudioProcessor& host, TempoSync sync, MetronomeTempo& metronome);

    /** Stops, ends the file's notes in the next block and drops the schedule. */
    void eject (juce::AudioProcessor& host);

    /** Takes a new schedule (or none) and hands back the previous one for the caller to
        destroy. Only while the audio callback cannot run (the processor suspended). */
    std::unique_ptr<Schedule> adopt (std::unique_ptr<Schedule> next);

    //==============================================================================
    // The interface's parts [[ message_thread ]]

    using Published = MidiFilePublished;
    using Transport = MidiFileTransport;

    const Published& published() const noexcept { return shown; }
    Transport& transport() noexcept { return control; }
    const Transport& transport() const noexcept { return control; }

    //==============================================================================
    // The audio callback's part

    /** Device start [[ message_thread, audio stopped ]]: takes the sample rate (when above 0),
        forgets the sounding notes without sending anything and asks for a flush. */
    void prepare (double newSampleRate);

    /** Device stop [[ message_thread, audio stopped ]]: stops and forgets the sounding notes. */
    void release (double preparedSampleRate);

    /** One block [[ audio_thread ]]: takes the requests, then advances the file by numSamples
        at the tempo scale, writing its events into `out` at their sample positions. Notes a
        silent seek starts are also written into `silentOut` (shown, not played). */
    void processBlock (juce::MidiBuffer& out, juce::MidiBuffer& silentOut, int numSamples);

    /** After the callback merged this block's MIDI [[ audio_thread ]]: when the user strikes a
        key while the file is stopped with notes still ringing, asks the next block to end the
        file's notes except the keys the user holds (heldLow/heldHigh: notes 0-63, 64-127) and
        to press the pedal on the user's pedal channels. */
    void requestHeldFlushIfUserPlays (const juce::MidiBuffer& blockMidi, bool playerProducedEvents, std::uint64_t heldLow, std::uint64_t heldHigh, std::uint16_t userPedalChannels);

    /** [[ audio_thread ]] Points the cursor at the first event not before the play position. */
    void reseek();

    /** [[ audio_thread ]] Ends the player's notes at `sample`, except the kept note numbers,
        releases its pedal, then presses the pedal on pedalChannels. */
    void flushSounding (juce::MidiBuffer& out, int sample, std::uint64_t keepLow, std::uint64_t keepHigh, std::uint16_t pedalChannels);

    /** [[ audio_thread ]] Emits the events of [from, to) file seconds, at most kMaxEventsPerCall;
        the rest wait for the next call. */
    void emitRange (juce::MidiBuffer& out, double from, double to, int numSamples, double scale, int startSample);

    /** [[ audio_thread ]] Asks the next block to end the player's notes except the kept note
        numbers (keepLow/keepHigh: notes 0-63, 64-127) and to press the pedal on pedalChannels. */
    void requestHeldFlush (std::uint64_t keepLow, std::uint64_t keepHigh, std::uint16_t pedalChannels) noexcept;

    //==============================================================================
    // The audio thread's state, read [[ audio_thread ]] (or while no block runs). The callback
    // reads the schedule's meter segments and blockStart for the metronome.

    const Schedule* currentSchedule() const noexcept { return schedule.get(); }
    double preparedSampleRate() const noexcept { return sampleRate; }
    /** File seconds; negative during a count-in. */
    double playPosition() const noexcept { return position; }
    /** The play position at the start of the current block. */
    double blockStart() const noexcept { return blockStartPosition; }
    /** Stopped at the end of a file that did not loop, where playing again starts from the top. */
    bool hasEnded() const noexcept;
    /** Notes the player started and has not ended. */
    int soundingNotes() const noexcept { return soundingCount; }
    bool isSounding (int channel, int note) const noexcept { return sounding[channel][note] != 0; }
    int velocityOf (int channel, int note) const noexcept { return velocity[channel][note]; }
    /** Channels whose sustain pedal the player holds. */
    std::uint16_t heldPedalChannels() const noexcept { return pedal; }
    bool heldFlushPending() const noexcept { return heldFlushRequest.load (std::memory_order_relaxed); }

    static constexpr int kChannels = 16;
    static constexpr int kNotes = 128;

    //==============================================================================
    static constexpr int kMaxEventsPerCall = 1024;
    static constexpr double kMinTempoScale = 0.25;
    static constexpr double kMaxTempoScale = 2.0;

    /** The most events one block can write into `out`: a held flush, a flush, a seek, a
        restrike of every note, two emitted ranges and an end flush, each with its pedals. */
    static constexpr int kMaxEventsPerBlock = 3 * (kChannels * kNotes + 2 * kChannels) // flushes, seek
                                              + 2 * kChannels * kNotes                 // restrike
                                              + 2 * kMaxEventsPerCall                  // end of file and loop
                                              + kChannels * kNotes + kChannels;        // end flush
    /** Bytes a juce::MidiBuffer needs for that many 3-byte events (time, size, data). */
    static constexpr size_t kMaxBlockMidiBytes = (size_t) kMaxEventsPerBlock * (sizeof (std::int32_t) + sizeof (std::uint16_t) + 3);
    /** Bytes the notes of one silent seek need in the silent buffer. */
    static constexpr size_t kMaxSilentMidiBytes = (size_t) kChannels * kNotes * (sizeof (std::int32_t) + sizeof (std::uint16_t) + 3);

private:
    Published shown;
    Transport control { shown };

    std::unique_ptr<Schedule> schedule;
    double sampleRate = 44100.0;
    double position = 0.0;           // file seconds; negative during a count-in
    double blockStartPosition = 0.0; // position at the start of the current block
    int cursor = 0;                  // next event to emit

    std::uint8_t sounding[kChannels][kNotes] {}; // note-ons sent and not yet ended
    std::uint8_t velocity[kChannels][kNotes] {}; // what each sounding note was struck with
    int soundingCount = 0;
    std::uint16_t pedal = 0; // channels whose sustain pedal the player holds

    std::atomic<bool> heldFlushRequest { false }; // set by the audio callback itself
    std::uint64_t heldKeep[2] {};
    std::uint16_t heldPedal = 0;

    bool silenced (int track, std::uint32_t mute, std::uint32_t solo) const noexcept;
    void seekTo (double target, juce::MidiBuffer& out, juce::MidiBuffer& silentOut);
    void restrike (juce::MidiBuffer& out);
    void advance (juce::MidiBuffer& out, int numSamples, double scale);
    void forgetSounding() noexcept;
    std::unique_ptr<Schedule> swapWhileSuspended (juce::AudioProcessor& host, std::unique_ptr<Schedule> next);

    // Scratch tables of a seek.
    std::uint8_t chaseCount[kChannels][kNotes] {};
    std::uint8_t chaseVelocity[kChannels][kNotes] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFilePlayer)
};
