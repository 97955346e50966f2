#pragma once

#include "base/LargePages.h"
#include "engine/midi/MidiBytes.h"
#include "engine/midifile/MeterSegment.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** A MIDI file read once into everything playback and the interface need: the channel messages
    of all tracks as one time-sorted flat array, the notes as spans, bar lines, tempo and meter
    segments, and chase checkpoints that bound the work of a seek.

    Times are seconds of file time at the file's own tempo map. Built by MidiFileReader on the
    message thread and never changed afterwards; owned by exactly one owner at a time.
*/
struct MidiFileSchedule
{
    /** One channel message of the file. */
    struct Event
    {
        float seconds = 0.0f;    // never negative
        std::uint8_t data[3] {}; // bytes beyond size are 0
        std::uint8_t size = 0;   // 1 to 3
        std::uint8_t track = 0;  // the track's position in the file, at most 31

        int channel() const noexcept { return data[0] & 0x0f; }
        int note() const noexcept { return data[1] & 0x7f; }
        int type() const noexcept { return data[0] & 0xf0; }

        /** Starts a note: a full note-on with a velocity. */
        bool startsNote() const noexcept { return type() == MidiBytes::kNoteOn && size >= 3 && data[2] > 0; }

        /** Ends a note: a note-off, a note-on with velocity 0, or a note-on cut short. */
        bool endsNote() const noexcept
        {
            return type() == MidiBytes::kNoteOff || (type() == MidiBytes::kNoteOn && (size < 3 || data[2] == 0));
        }

        /** The sustain pedal (controller 64); down from value 64. */
        bool isSustain() const noexcept { return type() == MidiBytes::kController && size >= 3 && data[1] == MidiBytes::kSustain; }
        bool sustainDown() const noexcept { return data[2] >= MidiBytes::kPedalDownFrom; }
    };

    /** A note from its note-on to the note-off that ends it, for drawing. */
    struct NoteSpan
    {
        float start = 0.0f;
        float end = 0.0f;
        std::uint8_t note = 0;
        std::uint8_t channel = 0; // 0 to 15
        std::uint8_t track = 0;
        std::uint8_t velocity = 0; // never 0
    };

    /** The notes sounding and the pedals down just before an event. */
    struct Checkpoint
    {
        std::int32_t eventIndex = 0;
        std::int32_t first = 0;  // where its list begins in chaseNotes
        std::int32_t count = 0;  // note-ons still sounding before eventIndex
        std::uint16_t pedal = 0; // bit n: sustain pedal of channel n down
    };

    /** One stretch of constant tempo and meter; lets the metronome follow the file. */
    using MeterSeg = MeterSegment;

    /** The lists that grow with the file, on large pages: a cold read is paced by first touches. */
    using EventList = LargePages::Vector<Event>;
    using SpanList = LargePages::Vector<NoteSpan>;

    EventList events;           // sorted by time; equal times keep track order
    double lengthSeconds = 0.0; // last event + 0.25 s
    std::uint32_t trackCount = 0;
    double startBpm = 120.0;              // tempo at the start, 20..400
    double fileBpm = 0.0;                 // tempo the file (or its name) declares; 0 when none
    std::int32_t meterNumerator = 4;      // 1..16
    std::int32_t meterDenominator = 4;    // 1..32
    std::vector<float> barTimes;          // at most kMaxBarLines; empty for SMPTE-timed files
    SpanList noteSpans;                   // in the order of their note-ons
    std::vector<MeterSeg> meterSegs;      // ascending, at most kMaxMeterSegs
    std::vector<Checkpoint> checkpoints;  // ascending by event index
    std::vector<std::int32_t> chaseNotes; // concatenated sounding lists (indices of note-ons)
    std::int32_t checkpointInterval = kMinCheckpointInterval;

    static constexpr std::int32_t kMaxBarLines = 4096;
    static constexpr std::int32_t kMaxMeterSegs = 8192;
    static constexpr std::int32_t kMinCheckpointInterval = 2048;
    static constexpr double kTailSeconds = 0.25;
};

/** What reading a MIDI file gives: a schedule, or the text of the failure. */
struct MidiFileParseResult
{
    std::unique_ptr<MidiFileSchedule> schedule; // empty on failure
    juce::String error;                         // empty on success
};
