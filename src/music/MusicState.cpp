/*
 * Builds the snapshot widgets draw from: it copies the notes, gathers their distinct pitch classes
 * and takes the chord from a matching user definition or else from the detector. The form that
 * fills an existing state does the work, and the returning form wraps it.
 */
#include "MusicState.h"

#include "ChordDetector.h"
#include "ChordDictionary.h"

namespace
{
/** The reading a user definition gives notes whose lowest is bassNote. */
ChordResult readingOf (const ChordDefinition& d, int bassNote)
{
    const auto b = IntervalSet::reduce (bassNote);

    ChordResult r;
    // A definition's root is an offset from the lowest note, so one definition serves every
    // transposition: bass 64 has pitch class 4, and an offset of 8 gives root 0.
    r.root = IntervalSet::reduce (b + d.root);
    r.quality = d.quality;
    r.intervals = d.intervals;
    r.degreeNames = d.spelling;
    // Without slash the reading carries no bass, so bassPitchClass() gives name() -1.
    r.bass = d.slash ? bassNote : -1;
    r.suffix = ChordDetector::buildSuffix (d.quality, d.intervals, ChordDetector::SuffixStyle::Full, &d.spelling);
    return r;
}
} // namespace

void makeMusicState (MusicState& state, const std::vector<int>& notes, const std::vector<int>& held, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions)
{
    state.notes.assign (notes.begin(), notes.end());
    state.held.assign (held.begin(), held.end());

    state.pitchClasses.clear();
    IntervalSet seen;
    for (auto n : notes)
    {
        const auto pc = IntervalSet::reduce (n);
        if (! seen.contains (pc))
        {
            seen.insert (pc);
            state.pitchClasses.push_back (pc);
        }
    }

    // A user definition for these notes replaces the detector's reading, so detection is skipped.
    if (const auto* d = ChordDictionary::definitionFor (userDefinitions, ChordDictionary::maskFor (notes)))
        state.chord = readingOf (*d, *std::min_element (notes.begin(), notes.end()));
    else
        state.chord = ChordDetector::detect (notes);

    // A root alone is not enough: with quality None this is still -1.
    state.rootPc = state.chord.isChord() ? state.chord.root : -1;
    state.stamp = stamp;
    state.chordHeld = false;
    state.chordLatched = false;
    state.bassKept = false;
    state.trackNotes.clear();
    state.track = nullptr;
}

MusicState makeMusicState (const std::vector<int>& notes, const std::vector<int>& held, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions)
{
    MusicState state;
    makeMusicState (state, notes, held, stamp, userDefinitions);
    return state;
}
