#pragma once

#include <juce_core/juce_core.h>

/** The closed set of chord qualities. The values are fixed: preferences store them through their
    tokens, and the analysis tests ranges of them (0..9 carry a third or a fifth of their own,
    10..13 are suspended). */
enum class ChordQuality : std::int32_t
{
    Major = 0,
    Minor = 1,
    Diminished = 2,
    Augmented = 3,
    Dominant7 = 4,
    Major7 = 5,
    Minor7 = 6,
    MinorMajor7 = 7,
    Diminished7 = 8,
    HalfDiminished7 = 9,
    Sus2 = 10,
    Sus4 = 11,
    Dominant7Sus4 = 12,
    Major7Sus4 = 13,
    Power = 14,
    None = 15
};

/** Groupings of qualities that chord naming and detection test. */
namespace ChordQualities
{
constexpr int kNumQualities = 16;

constexpr int index (ChordQuality q) { return (int) q; }

/** Qualities 0..9: a triad or seventh chord built on a third (not suspended, not a power chord). */
constexpr bool isTertian (ChordQuality q) { return index (q) >= 0 && index (q) <= 9; }

constexpr bool isSuspended (ChordQuality q) { return index (q) >= 10 && index (q) <= 13; }

/** Qualities whose suffix begins with "m". */
constexpr bool isMinorType (ChordQuality q)
{
    return q == ChordQuality::Minor || q == ChordQuality::Minor7 || q == ChordQuality::MinorMajor7
           || q == ChordQuality::HalfDiminished7;
}

constexpr bool hasMinorThird (ChordQuality q)
{
    return q == ChordQuality::Minor || q == ChordQuality::Diminished || q == ChordQuality::Minor7
           || q == ChordQuality::MinorMajor7 || q == ChordQuality::Diminished7 || q == ChordQuality::HalfDiminished7;
}

constexpr bool hasFlatFifth (ChordQuality q)
{
    return q == ChordQuality::Diminished || q == ChordQuality::Diminished7 || q == ChordQuality::HalfDiminished7;
}

/** Every quality but the flat-fifth ones counts its fifth as perfect. */
constexpr bool hasPerfectFifth (ChordQuality q) { return ! hasFlatFifth (q); }

/** The interval of the quality's seventh: 10 minor, 11 major, 9 diminished, 0 when it has none. */
constexpr int seventhOf (ChordQuality q)
{
    if (q == ChordQuality::Dominant7 || q == ChordQuality::Minor7 || q == ChordQuality::HalfDiminished7
        || q == ChordQuality::Dominant7Sus4)
        return 10;
    if (q == ChordQuality::Major7 || q == ChordQuality::MinorMajor7 || q == ChordQuality::Major7Sus4)
        return 11;
    return q == ChordQuality::Diminished7 ? 9 : 0;
}

constexpr bool hasSeventh (ChordQuality q) { return seventhOf (q) != 0; }

/** Qualities on which an added sixth (interval 9) still counts as a chord tone. */
constexpr bool acceptsAddedSixth (ChordQuality q)
{
    return q == ChordQuality::Major || q == ChordQuality::Minor || q == ChordQuality::Diminished
           || q == ChordQuality::Augmented || q == ChordQuality::Sus2 || q == ChordQuality::Sus4
           || q == ChordQuality::Power;
}

/** Any int as a quality: values outside 0..15 become None. */
constexpr ChordQuality fromInt (int value)
{
    return value >= 0 && value < kNumQualities ? (ChordQuality) value : ChordQuality::None;
}

/** The token preferences store for qualities 0..14 ("maj", "min", ... "power"); None has none and
    is stored as "maj". */
juce::String toToken (ChordQuality q);

/** Reads a stored token; an unknown token reads as Major. */
ChordQuality fromToken (const juce::String& token);
} // namespace ChordQualities
