#pragma once

#include "ChordQuality.h"
#include "IntervalSet.h"

#include <map>

/** Degree texts a user chose per interval (3 -> "#9", 8 -> "b13"); keys are intervals 0..11. */
using SpellingMap = std::map<int, juce::String>;

/** One chord reading. A reading is a chord only when root >= 0 and quality is not None; the
    default value means no chord. Copying costs no allocation unless degreeNames is filled or a
    name was given; its name is written only when asked for. */
struct ChordResult
{
    int root = -1; // pitch class 0..11, -1 for no chord
    ChordQuality quality = ChordQuality::None;
    int bass = -1;           // lowest sounding MIDI note (not a pitch class), -1 none
    IntervalSet intervals;   // intervals above root present in the reading, 0 included
    juce::String suffix;     // "7"
    SpellingMap degreeNames; // the user's spelling the reading was named with
    juce::String givenName;  // a name that stands in for the written one; usually empty

    bool isChord() const { return root >= 0 && quality != ChordQuality::None; }

    /** The bass as a pitch class, -1 when there is none. */
    int bassPitchClass() const { return bass < 0 ? -1 : bass % 12; }

    /** "C7/E": the given name, else for a chord the root's letter name in C major, the suffix,
        then "/" and the bass's name when the bass is not the root; empty for no chord. Written
        on each call. */
    juce::String name() const;
};
