#pragma once

#include "ChordResult.h"

/** Degree labels: one note's degree above a reference pitch class as a number or a Roman numeral,
    and the Roman-numeral label of a whole chord in a key. [[ message_thread ]] */
namespace RomanNumeral
{
enum class Style
{
    Roman = 0, // "bIII", "#XI"
    Arabic = 1 // "b3", "#11"
};

/** The degree of pitch class pc above ref in a chord of this quality and interval set (a user's
    spelling map, may be null, names it); empty when either pitch class is negative. */
juce::String degree (int pc, int ref, ChordQuality quality, IntervalSet intervals, Style style, const SpellingMap* spelling);

/** The chord as a Roman numeral in the key: "ii7", "viiø7", "bVII", "vi/III"; empty for no chord. */
juce::String chordNumeral (const ChordResult& chord, int keyIndex);
} // namespace RomanNumeral
