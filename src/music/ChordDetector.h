#pragma once

#include "ChordResult.h"
#include "ChordSuffix.h"

#include <span>

/** Chord analysis: chord tones and degree names of the qualities, chord-symbol suffixes and names,
    and detection of the chord a set of notes forms. Pure functions without state.
    [[ any_thread ]]: nothing here reads or writes shared state. */
namespace ChordDetector
{
//==============================================================================
// Qualities and chord tones

/** The chord tones of a quality in ascending order; anything outside 1..14 gives 0, 4, 7. */
std::vector<int> getChordTones (ChordQuality quality);

/** The chord tones as a set, without allocating. */
IntervalSet chordToneSet (ChordQuality quality);

/** The plain suffix of a quality over its own chord tones ("m7", "m(maj7)", "?" for None). */
juce::String qualitySuffix (ChordQuality quality);

/** The degree text of an interval in a chord of this quality and interval set ("b9", "#11", "6");
    a spelling map entry for the interval wins where the interval has more than one spelling. */
juce::String intervalDegreeName (int interval, ChordQuality quality, IntervalSet intervals, const SpellingMap* spelling);

/** The same, with the quality's own chord tones as the interval set. */
juce::String intervalDegreeName (int interval, ChordQuality quality, const SpellingMap* spelling = nullptr);

/** The degree texts a user may choose for an interval in this quality, the default first; empty
    where the interval has only one spelling. */
juce::StringArray spellingChoices (int interval, ChordQuality quality);

//==============================================================================
// Chord symbols

/** The chord-symbol suffix of a quality over an interval set. */
juce::String buildSuffix (ChordQuality quality, IntervalSet intervals, SuffixStyle style = SuffixStyle::Full, const SpellingMap* spelling = nullptr);

/** Root name + suffix, then "/" and the bass name when bassPc >= 0 and differs from the root.
    bassPc is a pitch class (a ChordResult's bass modulo 12), never a MIDI note number. */
juce::String buildName (int rootPc, const juce::String& suffix, int bassPc, int style, int keyIndex);

/** A reading's name rebuilt in another key and naming style, from its root, suffix and bass. */
juce::String nameInKey (const ChordResult& reading, int style, int keyIndex);

//==============================================================================
// Detection

/** The one reading the application shows for these MIDI notes (any order, duplicates allowed).
    No chord when they hold fewer than two pitch classes; otherwise bass is the lowest note.
    Names are in C major with letter names. */
ChordResult detect (std::span<const int> notes);
inline ChordResult detect (const std::vector<int>& notes) { return detect (std::span<const int> (notes)); }

/** detect()'s reading followed by alternative readings of the same notes, at most maxCount, all
    with distinct names and the same bass; empty when there is no chord. */
std::vector<ChordResult> detectRanked (std::span<const int> notes, int maxCount);
inline std::vector<ChordResult> detectRanked (const std::vector<int>& notes, int maxCount)
{
    return detectRanked (std::span<const int> (notes), maxCount);
}

/** The quality an interval set reads as (the set is taken to hold its root, 0). */
ChordQuality analyseQuality (IntervalSet intervals);

/** False for readings no musician would write. */
bool isPlausible (ChordQuality quality, IntervalSet intervals);

/** Cost of a reading, lower is better; bassInterval is the bass pitch class above the root. */
int readingCost (ChordQuality quality, IntervalSet intervals, int bassInterval);
} // namespace ChordDetector
