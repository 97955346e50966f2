#pragma once

#include "ChordResult.h"

namespace ChordDetector
{
/** Full: the complete chord-symbol suffix. AfterNumeral: without the marks a Roman numeral already
    shows by its case and its own signs (no "m", "dim", "aug", no parentheses around a major
    seventh, no "b5" after a half-diminished seventh). */
enum class SuffixStyle
{
    Full = 0,
    AfterNumeral = 1
};
} // namespace ChordDetector

/** A chord-symbol suffix ("m7", "13(#5,b9)", "sus4(add9)") held as the pieces it is made of,
    without building a string. Detection measures thousands of candidate suffixes; this lets it
    count their length without allocating, and only the chosen reading's text is ever built.

    The pieces point into string literals and into the spelling map given to compose(), which must
    outlive the ChordSuffix. */
class ChordSuffix
{
public:
    /** Writes the suffix of a quality over an interval set, with an optional spelling map. */
    static ChordSuffix compose (ChordQuality quality, IntervalSet intervals, ChordDetector::SuffixStyle style, const SpellingMap* spelling);

    /** Length in characters (code points). */
    int length() const;

    juce::String toString() const;

    /** The sort key of an alteration text: its first number mapped so that fifths sort first,
        then ninths, then elevenths, then the rest. */
    static int alterationOrder (const juce::String& text);
    static int alterationOrder (const char* text);

private:
    struct Piece
    {
        const char* literal = nullptr;      // ASCII text, or
        const juce::String* text = nullptr; // a user's spelling
    };

    static constexpr int kMaxPieces = 48; // the longest possible suffix needs about 35

    void add (Piece piece);
    void add (const char* literal) { add (Piece { literal, nullptr }); }

    Piece pieces[kMaxPieces];
    int numPieces = 0;
};
