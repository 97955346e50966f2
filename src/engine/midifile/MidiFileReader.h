#pragma once

#include "engine/midifile/MidiFileSchedule.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Reads standard MIDI files (plain or RIFF-wrapped) into a MidiFileSchedule.

    The file is outside input: every failure ends in one of a fixed set of error texts, and the
    work stays linear in the file's size whatever its content, so a hostile file can neither
    exhaust memory nor stall the caller. A first pass checks the bytes, counts the events and
    finds the tempo map before anything is built; a second reads the events, timed, into the
    schedule's reserved list as JUCE's MidiFile reader would order them; note pairing, grid, spans
    and checkpoints follow in linear or n log n time.

    [[ any_thread ]] Touches no shared state; allocates freely.
*/
class MidiFileReader
{
public:
    /** Reads a file from disk. Exactly one of schedule and error is set. Writes one log line on
        success and none on failure (the caller logs failures). */
    static MidiFileParseResult read (const juce::File& file);

    /** Reads the bytes of a file; fileName is used in the texts and the file-name tempo. */
    static MidiFileParseResult read (const juce::MemoryBlock& bytes, const juce::String& fileName);

    /** A tempo read from a file name without its extension ("Etude 96bpm", "etude_BPM-96"):
        the first number beside a "bpm" that lies in 20..400, or 0 when there is none. */
    static double bpmFromFileName (const juce::String& nameWithoutExtension);

    /** Number of events (meta events included) JUCE's reader would build from these bytes, or
        nothing when it would refuse them. Linear, allocation-light: the guard that runs before
        the reader. */
    static std::optional<juce::int64> countEvents (const void* data, size_t numBytes);

    struct TempoChange
    {
        double tick = 0.0;
        double secondsPerQuarter = 0.5;
    };

    struct MeterChange
    {
        double tick = 0.0;
        int numerator = 4;
        int denominatorExponent = 2; // the denominator is 2 to this power
    };

    /** Bar-line times of a file timed in ticks per quarter note, with its tempo and meter
        segments in segmentsOut. Changes are in file order (ascending ticks). */
    static std::vector<float> computeGrid (const std::vector<TempoChange>& tempi,
                                           const std::vector<MeterChange>& meters,
                                           int ticksPerQuarter,
                                           double lastTick,
                                           std::vector<MidiFileSchedule::MeterSeg>& segmentsOut);

    static constexpr juce::int64 kMaxFileBytes = 200 * 1024 * 1024;
    static constexpr juce::int64 kMaxEvents = 2000000;

    /** Notes that may sound at once. A seek walks them all inside one audio block, and every
        checkpoint keeps a copy of the list (at most 128 MB for the largest file admitted).
        Real music stays in the hundreds; a file that holds more is refused as too large. */
    static constexpr size_t kMaxSoundingNotes = 32768;

    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 400.0;
};
