#pragma once

#include "ChordDefinition.h"

#include <span>

/** The user's chord labels: keys of note lists, definitions made from readings, merging one into
    a list, their texts, and finding the one that labels a key. The list in force belongs to the
    caller (the window's look context keeps it), which passes it in. [[ message_thread ]] */
namespace ChordDictionary
{
/** The key of a note list: bit (n - lowest) mod 12 for every note n; 0 when the notes cover fewer
    than two pitch classes. */
std::uint16_t maskFor (std::span<const int> notes);
inline std::uint16_t maskFor (const std::vector<int>& notes) { return maskFor (std::span<const int> (notes)); }

/** The intervals above rootOffset that the key's pitch classes form, 0 included. */
IntervalSet intervalsFor (std::uint16_t mask, int rootOffset);

/** A new canonical definition, with a fresh id, that labels these notes as the reading reads them
    (a reading without a chord gives the quality the notes' own intervals read as, no slash). */
ChordDefinition fromReading (const ChordResult& reading, const std::vector<int>& notes);

/** Merges a canonical copy of d into the list: it replaces the entry with its id or its content
    (keeping that entry's id), else goes in first; every other entry with d's mask is switched off,
    entries with other masks are untouched. */
void adopt (std::vector<ChordDefinition>& list, const ChordDefinition& d);

/** The chord symbol a definition gives over a bass pitch class, in a naming style and key. */
juce::String labelFor (const ChordDefinition& d, int bassPc, int style, int keyIndex);

/** The degree names of the definition's intervals joined by " · " ("1 · 3 · 5 · b7"). */
juce::String degreeSummary (const ChordDefinition& d);

/** True when two definitions label the same way: root, quality, intervals, slash and spelling
    (id, voicing, on and session do not count). */
bool sameContent (const ChordDefinition& a, const ChordDefinition& b);

/** The definition in force for a key: the first entry of the list that is on and has this mask;
    null when the mask is 0 or nothing matches. The pointer points into the list. */
const ChordDefinition* definitionFor (std::span<const ChordDefinition> definitions, std::uint16_t mask);
} // namespace ChordDictionary

/** Brings a definition to canonical form in place: bit 0 of the mask set, root and intervals
    reduced to 0..11 with 0 in the intervals, voicing ascending without negatives or repeats,
    quality never None, and only spellings the quality offers for intervals that are present. */
void normalise (ChordDefinition& d);

/** Ascending distinct offsets of the notes above the lowest of them (empty for no notes). */
std::vector<int> spacingOf (const std::vector<int>& notes);
