#pragma once

#include "ChordResult.h"

#include <cstring>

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
    ChordSuffix() noexcept {} // leaves the pieces unwritten

    /** Writes the suffix of a quality over an interval set, with an optional spelling map. */
    static ChordSuffix compose (ChordQuality quality, IntervalSet intervals, ChordDetector::SuffixStyle style, const SpellingMap* spelling);

    /** The length in characters (code points) of the suffix compose() would write without a
        spelling map, found without keeping its pieces: detection measures every candidate. */
    static int defaultLength (ChordQuality quality, IntervalSet intervals);

    /** Length in characters (code points). */
    int length() const;

    juce::String toString() const;

    /** Appends the suffix's UTF-8 bytes to dest, which holds numBytes bytes and capacity in all.
        Returns false, leaving dest as it was, when they do not fit. */
    bool appendUtf8 (char* dest, int& numBytes, int capacity) const;

    /** The sort key of an alteration text: its first number mapped so that fifths sort first,
        then ninths, then elevenths, then the rest. */
    static int alterationOrder (const juce::String& text);
    static int alterationOrder (const char* text);

private:
    // No member defaults: the array is written before it is read, and zero-filling it would cost
    // more than composing.
    struct Piece
    {
        const char* literal;      // ASCII text, or nullptr for
        const juce::String* text; // a user's spelling
        int numChars;             // the literal's length
    };

    struct Counter;
    template <typename Sink>
    static void composeInto (Sink& out, ChordQuality quality, IntervalSet intervals, ChordDetector::SuffixStyle style, const SpellingMap* spelling);

    static constexpr int kMaxPieces = 48; // the longest possible suffix needs about 35

    void add (Piece piece)
    {
        jassert (numPieces < kMaxPieces);
        if (numPieces < kMaxPieces)
            pieces[numPieces++] = piece;
    }
    void add (const char* literal) { add (Piece { literal, nullptr, (int) std::strlen (literal) }); }

    Piece pieces[kMaxPieces];
    int numPieces = 0;
};
