#include "music/RomanNumeral.h"
#include "music/ChordDetector.h"

#include <gtest/gtest.h>

using Q = ChordQuality;
using RomanNumeral::Style;

TEST (RomanNumeral, DegreeOfANoteAboveItsReference)
{
    const SpellingMap flatThirteen { { 8, "b13" } };
    const SpellingMap noDigits { { 3, "x" } };

    struct Case
    {
        int pc, ref;
        Q quality;
        IntervalSet intervals;
        Style style;
        const SpellingMap* map;
        const char* text;
    };
    const Case cases[] {
        { 4, 0, Q::Major, { 0, 4, 7 }, Style::Roman, nullptr, "III" },
        { 4, 0, Q::Major, { 0, 4, 7 }, Style::Arabic, nullptr, "3" },
        { 3, 0, Q::Minor, { 0, 3, 7 }, Style::Roman, nullptr, "bIII" },
        { 0, 0, Q::Major, { 0, 4, 7 }, Style::Roman, nullptr, "I" },
        { 7, 7, Q::Minor, { 0, 3, 7 }, Style::Roman, nullptr, "I" },
        { 2, 7, Q::Major, { 0, 4, 7 }, Style::Roman, nullptr, "V" }, // D above G
        { 6, 0, Q::Major7, { 0, 4, 6, 7, 11 }, Style::Roman, nullptr, "#XI" },
        { 2, 0, Q::Major, { 0, 2, 4, 7 }, Style::Roman, nullptr, "IX" },
        { 9, 0, Q::Dominant7, { 0, 4, 7, 9, 10 }, Style::Roman, nullptr, "XIII" },
        { 8, 0, Q::Dominant7, { 0, 4, 7, 8, 10 }, Style::Roman, &flatThirteen, "bXIII" },
        { 10, 0, Q::Dominant7, { 0, 4, 7, 10 }, Style::Roman, nullptr, "bVII" },
        { 3, 0, Q::Minor, { 0, 3, 7 }, Style::Roman, &noDigits, "x" },    // no digit: unchanged
        { 15, 12, Q::Minor, { 0, 3, 7 }, Style::Roman, nullptr, "bIII" }, // pitch classes reduce
        { -1, 0, Q::Major, { 0, 4, 7 }, Style::Roman, nullptr, "" },
        { 0, -1, Q::Major, { 0, 4, 7 }, Style::Arabic, nullptr, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RomanNumeral::degree (c.pc, c.ref, c.quality, c.intervals, c.style, c.map), c.text)
            << c.pc << " over " << c.ref;
}

TEST (RomanNumeral, ChordNumeralInAKey)
{
    const auto utf8 = [] (const char* t)
    { return juce::String (juce::CharPointer_UTF8 (t)); };

    struct Case
    {
        std::vector<int> notes;
        int key;
        const char* label;
    };
    const Case cases[] {
        { { 62, 65, 69, 72 }, 0, "ii7" }, // D minor seventh in C
        { { 59, 62, 65, 69 }, 0, "vii\xc3\xb8"
                                 "7" }, // B half-diminished: vii, ø, suffix
        { { 58, 62, 65 }, 0, "bVII" },
        { { 64, 69, 72 }, 0, "vi/III" },   // A minor over E
        { { 48, 65, 69, 72 }, 0, "IV/I" }, // F major over C: a bass of pitch class 0 is still shown
        { { 60, 64, 67 }, 7, "IV" },       // C in G major
        { { 60, 64, 67, 70 }, 5, "V7" },   // C7 in F major
        { { 60, 63, 66, 69 }, 0, "i\xc2\xb0"
                                 "7" }, // Cdim7
        { { 60, 64, 68 }, 0, "I+" },
        { { 60, 63, 67, 71 }, 21, "biiimaj7" }, // C minor-major seventh in A minor
        { { 60, 64, 67 }, 30, "bII" },          // key clamped to B minor
        { { 60 }, 0, "" },                      // no chord
    };

    for (const auto& c : cases)
        EXPECT_EQ (RomanNumeral::chordNumeral (ChordDetector::detect (c.notes), c.key), utf8 (c.label)) << c.label;
}

TEST (RomanNumeral, ChordNumeralUsesTheReadingsOwnSpelling)
{
    ChordResult chord;
    chord.root = 7;
    chord.quality = Q::Dominant7;
    chord.intervals = { 0, 4, 7, 8, 10 };
    chord.degreeNames = { { 8, "b13" } };
    chord.bass = 55;
    EXPECT_EQ (RomanNumeral::chordNumeral (chord, 0), "V7(b13)");

    chord.bass = 59; // B in the bass: the third of G, degree VII of C
    EXPECT_EQ (RomanNumeral::chordNumeral (chord, 0), "V7(b13)/VII");
}
