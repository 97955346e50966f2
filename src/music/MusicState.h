#pragma once

#include "ChordDefinition.h"
#include "ChordResult.h"

#include <span>

class MidiTrack;

/** One snapshot of the sounding music for one widget: the notes, the keys held down, the distinct
    pitch classes, the chord reading and the flags chord hold and bass keep set. Built only by
    makeMusicState(); the caller fills the three flags and the track fields. */
struct MusicState
{
    std::vector<int> notes;        // sounding MIDI notes in the order given (callers pass them ascending)
    std::vector<int> held;         // MIDI notes whose keys are down
    std::vector<int> pitchClasses; // distinct pitch classes of notes, in order of first appearance
    ChordResult chord;             // detected, or the user's definition for these notes
    int rootPc = -1;               // chord.root when the reading is a chord, else -1
    std::uint32_t stamp = 0;       // the caller's stamp: the MIDI file's end-and-loop count, or 0

    bool chordHeld = false;    // the shown chord is held after release
    bool chordLatched = false; // the shown notes differ from the live ones
    bool bassKept = false;     // the bass note was kept after release

    std::vector<int> trackNotes;      // notes that came from a MidiTrack, for widgets that colour them
    const MidiTrack* track = nullptr; // that track; never read through here
};

/** Builds the snapshot: detects the chord, then lets the first enabled user definition with the
    notes' key (ChordDictionary) override the reading. [[ message_thread ]] */
MusicState makeMusicState (const std::vector<int>& notes, const std::vector<int>& held, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions);

/** The same, rebuilt into an existing state so that a per-frame caller reuses its vectors'
    storage. Every field is reset, the flags and track fields included. */
void makeMusicState (MusicState& state, const std::vector<int>& notes, const std::vector<int>& held, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions);
