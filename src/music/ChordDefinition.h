#pragma once

#include "ChordResult.h"

/** One user chord label: these pitch classes, over this lowest note, are this chord, spelled so.
    Keyed by the pitch classes relative to the lowest note, so it applies in every transposition.
    A plain value; ChordDictionary holds the list in force and brings definitions to canonical form
    (normalise). */
struct ChordDefinition
{
    juce::String id;        // random version-4 UUID, dashed lower-case text
    std::uint16_t mask = 1; // bit i: the pitch class i semitones above the lowest note
    int root = 0;           // chord root as semitones above the lowest note, 0..11
    ChordQuality quality = ChordQuality::Major;
    IntervalSet intervals { 0 }; // intervals above the root the label names, 0 included
    SpellingMap spelling;        // the user's degree texts, keys in intervals
    bool slash = true;           // show the lowest note as a slash bass when it is not the root
    std::vector<int> voicing;    // captured spacing: ascending offsets above the lowest note
    bool on = true;              // in force; lookups skip definitions that are off
    bool session = false;        // temporary: comes back switched off at the next start
};
